// Stand-in until the printer component work lands: just enough of the
// component objects for the print service and start-up to be built and
// tested against a factory of fake printers.
#include "printers/components.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/strings.h"
#include "printers/slots.h"

#include <map>

namespace {

struct StandInState {
    CoreContext* core = nullptr;
    PrinterSlots* printers = nullptr;
    Database* database = nullptr;
    PrinterListPort* list = nullptr;
    QelPrinterFactory factory;
    std::array<std::unique_ptr<QelPrinter>, 6> objects;
};

std::map<const PrinterComponents*, StandInState>& States() {
    static std::map<const PrinterComponents*, StandInState> states;
    return states;
}

StandInState& State(const PrinterComponents* c) { return States()[c]; }

}  // namespace

PrinterComponents::PrinterComponents(CoreContext& core, PrinterSlots& printers, Database& database,
                                     PrinterListPort& list, QelPrinterFactory factory, ComApiSource,
                                     QObject* parent)
    : QObject(parent) {
    StandInState& s = State(this);
    s.core = &core;
    s.printers = &printers;
    s.database = &database;
    s.list = &list;
    s.factory = std::move(factory);
}

PrinterComponents::~PrinterComponents() { States().erase(this); }

bool PrinterComponents::CreateQelPrinter(qint32 n) {
    StandInState& s = State(this);
    if (n < 1 || n > 5 || !s.factory) return false;
    try {
        s.objects[size_t(n)] = s.factory(n);
    } catch (const Failure&) {
        return false;
    }
    QelPrinter* object = s.objects[size_t(n)].get();
    if (!object) return false;
    connect(object, &QelPrinter::MPPrintJobFinished, this, [this, object, n] { emit printJobFinished(object, n); });
    return true;
}

bool PrinterComponents::MainCreateQelPrinters() {
    for (qint32 n = 1; n <= 5; ++n)
        if (!CreateQelPrinter(n)) return false;
    return true;
}

QelPrinter* PrinterComponents::MainSetQelPrinterRef(QelPrinter* object, qint32 slot) const {
    if (slot < 1 || slot > 5) return object;
    return State(this).objects[size_t(slot)].get();
}

void PrinterComponents::MainSetQelPrinterConnection(QelPrinter& object, const PrinterSlot& record) {
    object.PrinterId = record.Id;
    object.Port = record.ConnectionText;
}

void PrinterComponents::MainAddAndInitAllPrinters() {
    StandInState& s = State(this);
    db::TableRecordset& rs = *s.database->rsPrinter;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        const qint32 id = NullToLong(rs.Field(QStringLiteral("Id")), 0);
        if (id < 1 || id >= PrinterSlots::kUpperIndex) continue;
        PrinterSlot& slot = s.printers->gPrinterSlot[size_t(id)];
        slot.Id = id;
        slot.InUse = true;
        slot.SetName(rs.Field(QStringLiteral("Name")).toString());
        slot.PrinterTypeId = NullToLong(rs.Field(QStringLiteral("PrinterTypeId")), 0);
        slot.ConnectionUsed = NullToLong(rs.Field(QStringLiteral("ConnectionUsed")), 0);
        slot.SetConnectionText(
            rs.Field(slot.ConnectionUsed == 1 ? QStringLiteral("Connection1") : QStringLiteral("Connection2")).toString());
        slot.SetDisplayText(slot.Name);
        slot.Passive = NullToLong(rs.Field(QStringLiteral("Passive")), 0) != 0;
        const qint32 code = slot.Passive ? PrinterStatus::Passive : PrinterStatus::Ready;
        s.printers->SrvPrinterSetStatus(slot, code, s.printers->SrvStatusWord(code));
        s.list->SrvListAddPrinter(slot);
    }
}

void PrinterComponents::ReConfigCOMPrinters() {}

void PrinterComponents::ReleaseAll() {
    for (auto& object : State(this).objects) object.reset();
}
