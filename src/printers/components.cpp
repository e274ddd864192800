/*
 * Holds one QelPrinter object per slot and turns the events of these objects into slot status,
 * list entries and signals. CreateQelPrinter gets an object from the factory, stores it at its
 * slot number and connects its two events; the handlers look the object up again by that number,
 * so a slot released in the meantime gives null and the event is dropped.
 * MainAddAndInitAllPrinters fills the slots from tbPrinter independently of the objects, and has
 * to run before ReConfigCOMPrinters, which picks its printers by what the slots say. Creation can
 * run the event loop while it retries, so other handlers of the program may run in the middle of
 * it.
 */
#include "printers/components.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/db_failure.h"
#include "core/report_list.h"
#include "core/strings.h"
#include "printers/configuration.h"
#include "printers/connection_texts.h"
#include "printers/off_thread_comapi.h"
#include "printers/printer_records.h"
#include "printers/slots.h"

#include <QCoreApplication>
#include <QThread>

namespace {

const QString kCR = QStringLiteral("\r");
constexpr qint64 kCreationRetrySeconds = 5;

// The default of the yield member, called between two creation attempts. It handles pending
// events, so the program stays responsive during the retries, and then sleeps for 20 ms.
void YieldBriefly() {
    QCoreApplication::processEvents();
    // A component that cannot be created now will not be there a moment
    // later either: no need to spin on it.
    QThread::msleep(20);
}

}  // namespace

// No printer object is made here; that waits for CreateQelPrinter. The vendor source is wrapped
// once, so whatever later uses api_ goes through the wrapper.
PrinterComponents::PrinterComponents(CoreContext& core, PrinterSlots& printers, Database& database,
                                     PrinterListPort& list, QelPrinterFactory factory, ComApiSource api,
                                     QObject* parent)
    : QObject(parent), clock([] { return QDateTime::currentDateTime(); }), yield(YieldBriefly), core_(core),
      printers_(printers), database_(database), list_(list), factory_(std::move(factory)),
      api_(OffThreadComApi(std::move(api))) {}

// The objects are children of this one: whatever is left is deleted with it.
PrinterComponents::~PrinterComponents() = default;

// Empties slot n and does nothing when it is empty already, so it can be called repeatedly. n
// indexes the array unchecked and has to be a valid slot number.
void PrinterComponents::Release(qint32 n) {
    QelPrinter*& object = mwqprPrinter_[size_t(n)];
    if (!object) return;
    // A handler of the object may be on the stack below a yield that got
    // here: the object goes once control is back in the event loop, and
    // nothing of it reaches this one any more.
    disconnect(object, nullptr, this, nullptr);
    // Still a child of this object until the event loop deletes it, so it goes with this one if
    // that is destroyed first.
    object->deleteLater();
    // object is a reference into the array, so this clears the slot itself; from here on
    // MainSetQelPrinterRef returns null for it.
    object = nullptr;
}

// Replaces the object of slot n. True means that the slot holds a new, connected object; false
// means that the failure has been logged and, outside silent mode, shown.
bool PrinterComponents::CreateQelPrinter(qint32 n) {
    Q_ASSERT(n >= 1 && n < PrinterSlots::kUpperIndex);
    Release(n);
    std::unique_ptr<QelPrinter> object;
    std::optional<Failure> last;
    // Each attempt leaves either an object or a reason in last, also when the factory returns null
    // without throwing. That is why last can be dereferenced for the message below.
    const auto attempt = [&] {
        try {
            object = factory_(n);
            if (!object) last = Failure(ErrorNumber::CantCreateObject, QStringLiteral("ActiveX component can't create object"));
        } catch (...) {
            last = CurrentFailure();
        }
    };
    attempt();
    // A component that is not registered fails at once, since waiting does not install it. Other
    // failures are retried until five seconds have passed on clock, with a yield before each new
    // attempt.
    if (!object && !(last && last->number() == ErrorNumber::ComponentNotRegistered)) {
        const QDateTime start = clock();
        while (!object && clock() < start.addSecs(kCreationRetrySeconds)) {
            yield();
            attempt();
        }
    }
    if (object) {
        // The parent is set before the unique_ptr lets go, so the object has an owner at every
        // moment.
        object->setParent(this);
        mwqprPrinter_[size_t(n)] = object.release();
        Connect(*mwqprPrinter_[size_t(n)], n);
        return true;
    }
    const QString message = QStringLiteral("CreateQelPrinter%1 failed. Error: ").arg(n) + last->text();
    core_.log.LogWrite(message);
    ShowCreationFailure(message);
    return false;
}

// Callers log the message first, because silent mode returns here without showing anything.
void PrinterComponents::ShowCreationFailure(const QString& message) {
    if (core_.g.gbSilentMode != 0) return;
    MessageBoxRequest box;
    box.text = message + kCR + kCR + core_.texts.LangGetString(12018, QString()) + kCR +
               core_.texts.LangGetString(12019, QString());
    box.icon = MsgIcon::Critical;
    box.title = core_.g.gsAppTitle;
    core_.messageBox->MsgBox(box);
}

// Stops at the first slot that fails; objects created before it stay in place. CreateQelPrinter
// reports factory failures itself, so the handler here is for exceptions from elsewhere, such as
// the yield.
bool PrinterComponents::MainCreateQelPrinters() {
    try {
        for (qint32 n = 1; n < PrinterSlots::kUpperIndex; ++n)
            if (!CreateQelPrinter(n)) return false;
        return true;
    } catch (...) {
        const QString message = QStringLiteral("MainCreateQelPrinters failed. Error: ") + CaughtErrorText();
        core_.log.LogWrite(message);
        ShowCreationFailure(message);
        return false;
    }
}

// Passing this as the context object is what lets Release cut both connections with a single
// disconnect. The slot number is captured by value, as the events carry none.
void PrinterComponents::Connect(QelPrinter& object, qint32 n) {
    connect(&object, &QelPrinter::MPCheckFinished, this, [this, n] { OnCheckFinished(n); });
    connect(&object, &QelPrinter::MPPrintJobFinished, this, [this, n] { OnPrintJobFinished(n); });
}

// The event handlers pass null as object, so for them a number out of range and an empty slot both
// come back as null.
QelPrinter* PrinterComponents::MainSetQelPrinterRef(QelPrinter* object, qint32 slot) const {
    if (slot < 1 || slot >= PrinterSlots::kUpperIndex) return object;
    return mwqprPrinter_[size_t(slot)];
}

// For other printer types the object keeps the connection values it had.
void PrinterComponents::MainSetQelPrinterConnection(QelPrinter& object, const PrinterSlot& record) {
    if (record.PrinterTypeId != 1 && record.PrinterTypeId != 2) return;
    object.PrinterId = record.Id;
    object.Port = SlotPortText(record);
    object.PortSettings = SlotPortSettings(record);
}

void PrinterComponents::OnCheckFinished(qint32 n) {
    // The result of a check replaces whatever status the slot has now.
    try {
        QelPrinter* object = MainSetQelPrinterRef(nullptr, n);
        if (!object) return;
        const QString result = object->Result();
        PrinterSlot& slot = printers_.gPrinterSlot[size_t(n)];
        if (ResultTextIsOK(result)) {
            const QString ready = core_.texts.LangGetString(12051, QString());
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Ready, ready);
            list_.SrvListSetPrinterStatus(n, printers_.gvStatusReady, ready);
        } else {
            const QString reason = ResultTextReason(result);
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Error, reason);
            list_.SrvListSetPrinterStatus(n, printers_.gvStatusError, reason);
        }
        // Sent last, so a directly connected receiver finds the slot and the list already updated.
        emit checkFinished(n, ResultTextIsOK(result));
    } catch (...) {
        core_.log.LogWrite(QStringLiteral("mwqprPrinter%1_MPCheckFinished failed. Error: ").arg(n) + CaughtErrorText());
    }
}

void PrinterComponents::OnPrintJobFinished(qint32 n) {
    try {
        QelPrinter* object = MainSetQelPrinterRef(nullptr, n);
        if (object) emit printJobFinished(object, n);
    } catch (...) {
        core_.log.LogWrite(QStringLiteral("mwqprPrinter%1_MPPrintJobFinished failed. Error: ").arg(n) +
                           CaughtErrorText());
    }
}

void PrinterComponents::MainAddAndInitAllPrinters() {
    auto rows = database_.dbMain->OpenSnapshot(QStringLiteral("SELECT * FROM tbPrinter ORDER BY Id"));
    // Cleared only after the query has been opened: an exception from the query leaves the old
    // list as it was.
    list_.printerList().clear();
    PrinterRecords records(core_, database_, printers_);
    for (; !rows->Eof(); rows->MoveNext()) {
        // A Null Id becomes -1 and is caught by the range check below.
        const qint32 id = NullToLong(rows->Field(QStringLiteral("Id")), -1);
        // The table was designed for slots 1 to 5; a row that another
        // program wrote outside the slot table holds no printer this server
        // can serve, and must not keep the others from starting.
        if (id < 1 || id > PrinterSlots::kUpperIndex) {
            core_.log.LogWrite(QStringLiteral("MainAddAndInitAllPrinters skipped the tbPrinter row with Id = ") +
                               NullToStr(rows->Field(QStringLiteral("Id")), QStringLiteral("Null")) +
                               QStringLiteral(": no printer slot has that number."));
            continue;
        }
        PrinterSlot& slot = printers_.gPrinterSlot[size_t(id)];
        records.SrvPrinterReadRecord(slot, [&rows](const QString& field) { return rows->Field(field); });
        if (slot.Passive)
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Passive, core_.texts.LangGetString(12052, QString()));
        else
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Ready, core_.texts.LangGetString(12051, QString()));
        // The status is set by now, so the list receives the slot complete.
        list_.SrvListAddPrinter(slot);
    }
    rows->Close();
}

// Goes through the active slots with ConnectionUsed 1. The port text is passed on as it stands,
// and field 2 of the "#"-separated connection text serves as the baud rate. The result is ignored
// on purpose of the loop: SrvMPConfigCOM2 logs its own failure, and the next printer still gets
// its turn.
void PrinterComponents::ReConfigCOMPrinters() {
    PrinterConfiguration configuration(core_, api_);
    for (qint32 n = 1; n < PrinterSlots::kUpperIndex; ++n) {
        if (!printers_.SrvPrinterInUse(n) || printers_.SrvPrinterIsPassive(n)) continue;
        const PrinterSlot& slot = printers_.gPrinterSlot[size_t(n)];
        if (slot.ConnectionUsed != 1) continue;
        configuration.SrvMPConfigCOM2(SlotPortText(slot),
                                      TrimBlanks(StrGetField(slot.ConnectionText, QStringLiteral("#"), 2)));
    }
}

void PrinterComponents::ReleaseAll() {
    for (qint32 n = 1; n < PrinterSlots::kUpperIndex; ++n) Release(n);
}
