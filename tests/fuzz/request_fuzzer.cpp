// libFuzzer target over the request handler. The first byte of an input
// chooses the add-in input (bit 0), the print service (bit 1) and the client
// slot (bits 2..6); the rest is split at NUL bytes into arrivals on that slot.
// The handler must not crash or hang, and a client's buffer must stay bounded.
#include "core/core_context.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"
#include "printers/slots.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"
#include "server/request_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Server {
    Server() {
        kevrasetup::InstallOptions install;
        install.programFolder = dir.filePath(QStringLiteral("program"));
        install.settingsRoot = dir.filePath(QStringLiteral("settings"));
        install.password = QStringLiteral("fuzz-Pass-1");
        install.iterations = 1000;
        kevrasetup::Install(install);
        db::Database::Open(dir.filePath(QStringLiteral("program/kevra.mdb")))
            ->Execute(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, "
                                     "CurrentTemplateId) VALUES (1, 'A', 1, 2, 1), (2, 'B', 1, 2, 2), "
                                     "(3, 'C', 1, 2, 3)"));
        core = std::make_unique<CoreContext>(install.programFolder, install.settingsRoot);
        core->g.gsAppTitle = core->texts.LangGetString(9003, QString());
        core->g.gsSettingsTitle = core->texts.LangGetString(9001, QString());
        database = std::make_unique<Database>(*core);
        if (!database->SrvOpenDatabases() || !database->SrvPrinterOpenDB() || !database->SrvTemplateTypeOpenDB() ||
            !database->SrvJobOpenDB())
            std::abort();
        printers.MainInitPrinterArray();
        printers.SrvInitStatusTexts(core->texts);
        const qint32 states[] = {0, PrinterStatus::Ready, PrinterStatus::Passive, PrinterStatus::Error};
        for (int n = 1; n <= 3; ++n) {
            PrinterSlot& s = printers.gPrinterSlot[size_t(n)];
            s.Id = n;
            s.InUse = true;
            s.Passive = states[n] == PrinterStatus::Passive;
            printers.SrvPrinterSetStatus(s, states[n], QStringLiteral(" fel "));
        }
        lists = std::make_unique<MainLists>(*core, printers);
        lists->SrvInitMainLists(0, 9000, 9000, QStringLiteral("fuzz"));
        jobs = std::make_unique<JobStore>(*core, *database, printers, lists->lvwJob);
        listener = std::make_unique<Listener>(core->log);
        protocol = std::make_unique<RequestProtocol>(*core, printers, *lists, *database, *jobs, *listener);
    }

    // The queue is emptied now and then so that a long run stays small.
    void Trim() {
        if (lists->lvwJob.count() < 200) return;
        while (lists->lvwJob.count() > 0) jobs->SrvDeleteJob(lists->lvwJob.row(0).tag.toInt());
    }

    QTemporaryDir dir;
    std::unique_ptr<CoreContext> core;
    std::unique_ptr<Database> database;
    PrinterSlots printers;
    std::unique_ptr<MainLists> lists;
    std::unique_ptr<JobStore> jobs;
    std::unique_ptr<Listener> listener;
    std::unique_ptr<RequestProtocol> protocol;
};

Server* gServer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    gServer = new Server;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Server& s = *gServer;
    const uint8_t flags = data[0];
    s.core->g.gbAddinScala = flags & 1;
    s.core->g.gbServiceStarted = (flags & 2) != 0;
    const qint16 index = qint16(1 + ((flags >> 2) % Listener::kClientSlots));
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const QByteArray& arrival : rest.split('\0')) {
        s.protocol->SrvHandleRequest(FromCp1252(arrival), index);
        for (qint16 i = 1; i <= Listener::kClientSlots; ++i)
            if (s.listener->ClientBuffer(i).size() > RequestProtocol::kMaxPendingFrame) std::abort();
    }
    s.Trim();
    return 0;
}
