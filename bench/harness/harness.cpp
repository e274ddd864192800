/*
 * Wires the server's parts into one object and brings them up in two steps. The constructor sets
 * the globals, log, texts and lists and routes each arrival from the listener to the protocol;
 * Open then loads what depends on the database. Listen reads and writes TCP settings through that
 * same database, so it comes after Open. The destructor closes the databases again.
 */
#include "harness.h"

#include "core/server_record.h"
#include "core/strings.h"

// The arrival handler captures this, so a Harness has to stay at the address where it was built.
Harness::Harness(const QString& programFolder, const QString& settingsRoot)
    : core(programFolder, settingsRoot), lists(core, printers), database(core),
      jobs(core, database, printers, lists.lvwJob), listener(core.log),
      protocol(core, printers, lists, database, jobs, listener) {
    core.g.gbSilentMode = 1;
    core.log.gbUseLog = 1;
    core.log.LogInit(QStringLiteral("QelServer"));
    core.g.gsAppTitle = core.texts.LangGetString(9003, QString());
    core.g.gsProgramName = core.g.gsAppTitle;
    core.g.gsSettingsTitle = core.texts.LangGetString(9001, QString());
    printers.MainInitPrinterArray();
    printers.SrvInitStatusTexts(core.texts);
    lists.SrvInitMainLists(0, 9000, 9000, QStringLiteral("harness"));
    listener.onDataArrival = [this](const QString& data, qint16 index) { protocol.SrvHandleRequest(data, index); };
}

Harness::~Harness() { database.SrvCloseDatabases(); }

bool Harness::Open() {
    // The first open that fails ends the chain, and neither printers nor jobs are loaded.
    if (!database.SrvOpenDatabases() || !database.SrvPrinterOpenDB() || !database.SrvTemplateTypeOpenDB() ||
        !database.SrvJobOpenDB())
        return false;
    LoadPrinters();
    jobs.SrvInitAllJobs();
    core.g.gbServiceStarted = true;
    return true;
}

bool Harness::Listen(qint32 port, const QHostAddress& address) {
    listener.listenAddress = address;
    if (!listener.MainInitTCP(port < 0 ? SrvGetServerPort(database) : port)) return false;
    // Saves the address and port the listener reports, not the ones asked for, so port 0 ends up
    // as the port really in use.
    SrvMainSaveTCPSettings(database, listener.LocalIP(), listener.LocalPort());
    return true;
}

void Harness::LoadPrinters() {
    db::TableRecordset& rs = *database.rsPrinter;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        const qint32 id = NullToLong(rs.Field(QStringLiteral("Id")), 0);
        // A Null Id becomes 0 and is skipped here, as is kUpperIndex itself.
        if (id < 1 || id >= PrinterSlots::kUpperIndex) continue;
        PrinterSlot& slot = printers.gPrinterSlot[size_t(id)];
        slot.Id = id;
        slot.SetName(NullToStr(rs.Field(QStringLiteral("Name")), QString()).trimmed());
        slot.PrinterTypeId = NullToLong(rs.Field(QStringLiteral("PrinterTypeId")), 0);
        slot.ConnectionUsed = NullToLong(rs.Field(QStringLiteral("ConnectionUsed")), 0);
        slot.SetDisplayText(slot.Name);
        slot.InUse = true;
        slot.Passive = NullToLong(rs.Field(QStringLiteral("Passive")), 0) != 0;
        if (slot.Passive)
            printers.SrvPrinterSetStatus(slot, PrinterStatus::Passive, core.texts.LangGetString(12052, QString()));
        else
            printers.SrvPrinterSetStatus(slot, PrinterStatus::Ready, core.texts.LangGetString(12051, QString()));
        lists.SrvListAddPrinter(slot);
    }
}
