// libFuzzer target over the request handler. The first byte of an input
// chooses the add-in input (bit 0), the print service (bit 1) and the client
// slot (bits 2..6); the rest is split at NUL bytes into arrivals on that slot.
// The handler must not crash or hang, and a client's buffer must stay bounded.
#include "core/cp1252.h"
#include "idle_printer.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"
#include "server/server_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The server object after its start-up, with printers in each of the states
// the handler tells apart: none, Ready, Passive, Error.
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
        ServerOptions options;
        options.programFolder = install.programFolder;
        options.settingsRoot = install.settingsRoot;
        options.factory = IdlePrinterFactory();
        options.listenAddress = QHostAddress::LocalHost;
        options.port = 0;
        app = std::make_unique<ServerApp>(options);
        if (app->Form_Load() != StartupEnd::Running) std::abort();
        const qint32 states[] = {0, PrinterStatus::Ready, PrinterStatus::Passive, PrinterStatus::Error};
        for (int n = 1; n <= 3; ++n) {
            PrinterSlot& s = app->printers.gPrinterSlot[size_t(n)];
            s.Passive = states[n] == PrinterStatus::Passive;
            app->printers.SrvPrinterSetStatus(s, states[n], QStringLiteral(" fel "));
        }
    }

    // The queue is emptied now and then so that a long run stays small.
    void Trim() {
        if (app->lists.lvwJob.count() < 200) return;
        while (app->lists.lvwJob.count() > 0) app->jobs.SrvDeleteJob(app->lists.lvwJob.row(0).tag.toInt());
    }

    QTemporaryDir dir;
    std::unique_ptr<ServerApp> app;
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
    s.app->core.g.gbAddinScala = flags & 1;
    s.app->core.g.gbServiceStarted = (flags & 2) != 0;
    const qint16 index = qint16(1 + ((flags >> 2) % Listener::kClientSlots));
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const QByteArray& arrival : rest.split('\0')) {
        s.app->protocol.SrvHandleRequest(FromCp1252(arrival), index);
        for (const QString& buffer : s.app->listener.gsClientBuffer)
            if (buffer.size() > RequestProtocol::kMaxPendingFrame) std::abort();
    }
    s.Trim();
    return 0;
}
