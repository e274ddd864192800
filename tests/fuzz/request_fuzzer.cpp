// libFuzzer target over the request handler. The first byte of an input
// chooses the add-in input (bit 0) and the print service (bit 1); the rest is
// split at NUL bytes into steps.
//
// With bit 7 clear, each step is an arrival handed to the handler directly on
// the client slot of bits 2..6.
//
// With bit 7 set, the steps drive four real clients of the listener on
// loopback. A step's first byte chooses what (bits 0..1: send the rest, send
// it and shut down the sending side, close, or let the loop run; bit 6: close
// with a reset) and which client (bits 2..3); a closed client connects again
// when it next sends. Every yield of the handler takes the next step before
// it runs the event loop, so closes and arrivals come while handlers are on
// the stack. When the steps are done, every client closes and every slot must
// be free again.
//
// The handler must not crash or hang, and a client's buffer must stay bounded.
#include "core/cp1252.h"
#include "idle_printer.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"
#include "server/event_loop.h"
#include "server/server_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The server object after its start-up, listening on loopback, with printers
// in each of the states the handler tells apart: none, Ready, Passive, Error.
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
        if (app->Form_Load() != StartupEnd::Running || !app->listener.isListening()) std::abort();
        const qint32 states[] = {0, PrinterStatus::Ready, PrinterStatus::Passive, PrinterStatus::Error};
        for (int n = 1; n <= 3; ++n) {
            PrinterSlot& s = app->printers.gPrinterSlot[size_t(n)];
            s.Passive = states[n] == PrinterStatus::Passive;
            app->printers.SrvPrinterSetStatus(s, states[n], QStringLiteral(" fel "));
        }
        app->protocol.yield = [this] {
            if (next < steps.size()) Step(steps[next++]);
            QCoreApplication::processEvents();
        };
    }

    void Connect(int c) {
        if (clients[size_t(c)] >= 0) return;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(app->listener.LocalPort());
        // Loopback: the kernel completes the connection before it is accepted.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        clients[size_t(c)] = fd;
    }

    void Close(int c, bool reset) {
        int& fd = clients[size_t(c)];
        if (fd < 0) return;
        if (reset) {
            const linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(fd);
        fd = -1;
    }

    void Step(const QByteArray& step) {
        if (step.isEmpty()) return;
        const uint8_t op = uint8_t(step[0]);
        const int c = (op >> 2) % kClients;
        const QByteArray payload = step.mid(1);
        switch (op & 3) {
        case 0:
        case 1:
            Connect(c);
            // A client that does not read may find its window full; what
            // does not fit is simply not sent.
            if (!payload.isEmpty())
                (void)::send(clients[size_t(c)], payload.constData(), size_t(payload.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if ((op & 3) == 1) shutdown(clients[size_t(c)], SHUT_WR);
            break;
        case 2: Close(c, (op & 0x40) != 0); break;
        default: break;
        }
    }

    // Runs the steps over the clients, then closes them all; every slot must
    // then come free.
    void RunSteps(std::vector<QByteArray> script) {
        steps = std::move(script);
        next = 0;
        while (next < steps.size()) {
            Step(steps[next++]);
            QCoreApplication::processEvents();
        }
        QDeadlineTimer settle(5);
        while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        for (int c = 0; c < kClients; ++c) Close(c, false);
        QDeadlineTimer deadline(10000);
        auto allFree = [&] {
            for (qint16 i = 1; i <= Listener::kClientSlots; ++i)
                if (!app->listener.ClientFree(i)) return false;
            return true;
        };
        while (!allFree()) {
            if (deadline.hasExpired()) {
                std::fputs("a slot stayed busy after its client closed\n", stderr);
                std::abort();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // The queue is emptied now and then so that a long run stays small.
    void Trim() {
        if (app->lists.lvwJob.count() < 200) return;
        while (app->lists.lvwJob.count() > 0) app->jobs.SrvDeleteJob(app->lists.lvwJob.row(0).tag.toInt());
    }

    QTemporaryDir dir;
    std::unique_ptr<ServerApp> app;

    static constexpr int kClients = 4;
    std::array<int, kClients> clients{-1, -1, -1, -1};
    std::vector<QByteArray> steps;
    size_t next = 0;
};

Server* gServer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    UsePlainEventLoop();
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
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> parts = rest.split('\0');
    if (flags & 0x80) {
        s.RunSteps(std::vector<QByteArray>(parts.begin(), parts.end()));
    } else {
        const qint16 index = qint16(1 + ((flags >> 2) % Listener::kClientSlots));
        for (const QByteArray& arrival : parts) s.app->protocol.SrvHandleRequest(FromCp1252(arrival), index);
    }
    for (qint16 i = 1; i <= Listener::kClientSlots; ++i)
        if (s.app->listener.ClientBuffer(i).size() > RequestProtocol::kMaxPendingFrame) std::abort();
    s.Trim();
    return 0;
}
