/*
 * Keeps each printer's status current in two ways and mirrors it in the printer list. The poll
 * pass starts a check on the slot's component object and returns; the outcome arrives later as
 * that object's event. After the printer dialog, the check instead runs directly over a
 * ComApiSession and its result is stored at once. Both mark the slot Checking before they yield,
 * and the slot's status and time stamp keep a pass that runs meanwhile from starting a second
 * check too early. Events handled at a yield may change the list, so a row number is looked up
 * again afterwards.
 */
#include "printers/status_poll.h"

#include "core/core_context.h"
#include "core/db_failure.h"
#include "core/report_list.h"
#include "printers/components.h"
#include "printers/connection_texts.h"
#include "printers/off_thread_comapi.h"
#include "printers/printer_list_port.h"
#include "printers/slots.h"

#include <QCoreApplication>

namespace {

constexpr int kStatusIntervalMs = 60000;
constexpr int kStatusCell = 1;

void YieldOnce() { QCoreApplication::processEvents(); }

}  // namespace

// The clock has to agree with the one that stamps the slots, since the poll subtracts StatusTime
// from it. The timer is set up here but not started.
StatusPoll::StatusPoll(CoreContext& core, PrinterSlots& printers, PrinterComponents& components,
                       PrinterListPort& list, ComApiSource api, Clock clock, QObject* parent)
    : QObject(parent), core_(core), printers_(printers), components_(components), list_(list),
      api_(OffThreadComApi(std::move(api))),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    tmrStatus.setInterval(kStatusIntervalMs);
    connect(&tmrStatus, &QTimer::timeout, this, &StatusPoll::tmrStatus_Timer);
}

QString StatusPoll::T(qint32 id) const { return core_.texts.LangGetString(id, QString()); }

// The try encloses the whole loop: a failure at slot 2 leaves slots 3 to 5 to the next pass.
// Nothing is thrown on into the event loop that delivers the tick.
void StatusPoll::tmrStatus_Timer() {
    try {
        for (qint32 n = 1; n < PrinterSlots::kUpperIndex; ++n)
            if (printers_.SrvPrinterInUse(n)) MainCheckPrinterStatus(printers_.gPrinterSlot[size_t(n)]);
    } catch (...) {
        core_.log.LogWrite(QStringLiteral("Error detected in tmrStatus_Timer."));
    }
}

void StatusPoll::MainCheckPrinterStatus(PrinterSlot& slot) {
    // Turns a null component into a Failure. This method catches nothing, so the failure reaches
    // the caller.
    const auto component = [this](qint32 id) -> QelPrinter& {
        QelPrinter* object = components_.MainSetQelPrinterRef(nullptr, id);
        if (!object) throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
        return *object;
    };
    switch (slot.Status) {
    case PrinterStatus::Ready:
    case PrinterStatus::Error: {
        // Stored before the component is touched. If the component is missing or StartCheck
        // refuses, the slot stays Checking and the time limit below brings the next attempt.
        printers_.SrvPrinterSetStatus(slot, PrinterStatus::Checking, T(12050));
        list_.SrvListSetPrinterStatus(slot.Id, printers_.gvStatusChecking, T(12050));
        if (slot.Id < 1 || slot.Id >= PrinterSlots::kUpperIndex) return;
        QelPrinter& object = component(slot.Id);
        object.PrinterId = slot.Id;
        // Another kind of connection keeps whatever the component holds.
        if (slot.ConnectionUsed == 1 || slot.ConnectionUsed == 2) {
            object.Port = SlotPortText(slot);
            object.PortSettings = SlotPortSettings(slot);
        }
        // The finish event is never delivered inside StartCheck, so one round of the event loop
        // gives it a first chance to arrive. A refused start has no event to wait for.
        if (object.StartCheck()) YieldOnce();
        break;
    }
    case PrinterStatus::Working:
    case PrinterStatus::Checking: {
        const qint64 limit = slot.Status == PrinterStatus::Checking ? kCheckingLimitSeconds : kWorkingLimitSeconds;
        // A check stamped 12:00:00 is left alone at 12:00:59 and started again from 12:01:00; a
        // print job gets until 12:02:00. A slot still at its initial values counts as Working
        // since 1899 and passes at once.
        if (slot.StatusTime.secsTo(clock_()) < limit) return;
        // The status and its time stay: until a result arrives, every later
        // pass starts the check again.
        QelPrinter& object = component(slot.Id);
        components_.MainSetQelPrinterConnection(object, slot);
        if (object.StartCheck()) YieldOnce();
        break;
    }
    case PrinterStatus::Passive:
        // Storing the same code again renews the time stamp and makes Passive the previous status
        // as well.
        printers_.SrvPrinterSetStatus(slot, PrinterStatus::Passive, T(12052));
        list_.SrvListSetPrinterStatus(slot.Id, printers_.gvStatusPassive, T(12052));
        break;
    default:
        break;  // Configuring: the operator has the printer open
    }
}

// Leaves the slot's status alone; the caller stores what the returned text says. The session is
// declared outside the try so that Close runs after a failure too, and a failure comes back as an
// ERR text instead of being thrown.
QString StatusPoll::SrvMPCheck(PrinterSlot& slot) {
    ComApiSession session(api_);
    QString result;
    try {
        // Another kind of connection is never opened: its handle stays 0.
        if (slot.ConnectionUsed == 1 || slot.ConnectionUsed == 2) {
            session.Open(SlotPortText(slot), SlotPortSettings(slot), QStringLiteral("m"));
            YieldOnce();
        }
        if (session.handle() < 1) result = ResultTextError(T(12038));
        else result = MPCheckResultText(core_.texts, session.GetStatus(4));
    } catch (...) {
        const QString error = CaughtErrorText();
        result = ResultTextError(QStringLiteral("Error: ") + error);
        core_.log.LogWrite(QStringLiteral("SrvMPCheck failed. PId = %1 Error: ").arg(slot.Id) + error);
    }
    session.Close();
    return result;
}

int StatusPoll::RowOf(const PrinterSlot& slot) const {
    return list_.printerList().findByTag(QString::number(slot.Id));
}

void StatusPoll::SetStatusCell(int row, const QString& key, const QString& text) {
    ReportList& list = list_.printerList();
    list.setCellReportIcon(row, kStatusCell, key);
    list.setCellText(row, kStatusCell, text);
}

void StatusPoll::SelectRow(int row) {
    try {
        list_.printerList().setSelected(row);
    } catch (...) {
    }
    YieldOnce();
}

// Runs Checking, direct check, then Ready or Error with the reason, writing slot and list together
// at each stage. The fresh Checking stamp makes a timer pass during the yields skip this printer
// until the limit is reached.
void StatusPoll::SrvInitPrinterAfterConfig(PrinterSlot& slot, int row) {
    ReportList& list = list_.printerList();
    try {
        printers_.SrvPrinterSetStatus(slot, PrinterStatus::Checking, printers_.gvStatusChecking);
        SetStatusCell(row, printers_.gvStatusChecking, T(12050));
        list.setCellForeColor(row, kStatusCell, ListColor::WindowText);
        list.setRowForeColor(row, ListColor::WindowText);
        list.setSelected(row);
        YieldOnce();
        const QString result = SrvMPCheck(slot);
        // The yields here and in SrvMPCheck may have moved the printer's row, so the row passed in
        // is no longer used.
        row = RowOf(slot);
        if (ResultTextIsOK(result)) {
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Ready, printers_.gvStatusReady);
            SetStatusCell(row, printers_.gvStatusReady, T(12051));
        } else {
            const QString reason = ResultTextReason(result);
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Error, reason);
            SetStatusCell(row, printers_.gvStatusError, reason);
        }
    } catch (...) {
        core_.log.LogWrite(QStringLiteral("SrvInitPrinterAfterConfig failed. PId = %1 Error: ").arg(slot.Id) +
                           CaughtErrorText());
        try {
            // The slot is set before the list, so it holds Error even when the list update is what
            // fails.
            printers_.SrvPrinterSetStatus(slot, PrinterStatus::Error, printers_.gvStatusError);
            SetStatusCell(RowOf(slot), printers_.gvStatusError, T(12038));
        } catch (...) {
        }
    }
    SelectRow(RowOf(slot));
}

void StatusPoll::SrvInitPrinterPassive(PrinterSlot& slot, int row) {
    ReportList& list = list_.printerList();
    // Each step gets its own try, so that a failing one, such as the icon, does not keep the text
    // and colours from being set. No yield comes before SelectRow, so row stays valid throughout.
    const auto ignoringFailure = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    ignoringFailure([&] { printers_.SrvPrinterSetStatus(slot, PrinterStatus::Passive, printers_.gvStatusPassive); });
    ignoringFailure([&] { list.setCellReportIcon(row, kStatusCell, printers_.gvStatusPassive); });
    ignoringFailure([&] { list.setCellText(row, kStatusCell, T(12052)); });
    ignoringFailure([&] { list.setCellForeColor(row, kStatusCell, ListColor::GrayText); });
    ignoringFailure([&] { list.setRowForeColor(row, ListColor::GrayText); });
    SelectRow(row);
}
