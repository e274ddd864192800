// kevra_harness: the request road without a window.
//
//   kevra_harness <program folder> [--settings-root <folder>] [--port <n>] [--address <ip>]
//
// Runs the server's start-up on the program folder (with component objects
// that print nothing, so that every stored job stays queued), starts the
// print service and listens on the port of tbServer (or the one given; 0 for
// any). Prints "listening PORT" when ready and runs until SIGTERM or SIGINT,
// which shut it down in order.
#include "core/owner_files.h"
#include "idle_printer.h"
#include "server/event_loop.h"
#include "server/quit_signals.h"
#include "server/server_app.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

// No one to ask: a box is written to standard error and gets its default answer.
class StderrMessageBox : public MessageBoxPort {
public:
    MsgAnswer MsgBox(const MessageBoxRequest& r) override {
        std::fprintf(stderr, "kevra_harness: %s\n", qPrintable(r.text));
        switch (r.buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return r.defaultButton == 1 ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::OKCancel: return r.defaultButton == 1 ? MsgAnswer::OK : MsgAnswer::Cancel;
        case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
        default: return MsgAnswer::OK;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    KeepNewFilesToOwner();
    UsePlainEventLoop();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the program folder"));
    QCommandLineOption settingsRoot(QStringLiteral("settings-root"), QStringLiteral("Settings folder."),
                                    QStringLiteral("folder"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port instead of tbServer's."),
                                  QStringLiteral("n"));
    QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                               QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    parser.addOptions({settingsRoot, portOption, address});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }

    ServerOptions options;
    options.programFolder = parser.positionalArguments()[0];
    options.settingsRoot = parser.value(settingsRoot);
    options.programPath = QCoreApplication::applicationFilePath();
    options.factory = IdlePrinterFactory();
    options.listenAddress = QHostAddress(parser.value(address));
    if (parser.isSet(portOption)) options.port = parser.value(portOption).toInt();
    ServerApp server(options);
    StderrMessageBox box;
    server.core.messageBox = &box;
    QObject::connect(&server, &ServerApp::ended, &app, &QCoreApplication::exit, Qt::QueuedConnection);

    if (server.Form_Load() != StartupEnd::Running) {
        std::fputs("kevra_harness: start-up failed\n", stderr);
        return 1;
    }
    if (!server.listener.isListening()) {
        std::fputs("kevra_harness: not listening\n", stderr);
        return 1;
    }
    if (!server.core.g.gbServiceStarted) server.cmdService_Click();

    const auto stop = QuitOnSignals({SIGTERM, SIGINT}, [&server] { server.Unload(UnloadMode::ForcedQuit); });
    if (!stop) return 1;

    std::printf("listening %u\n", unsigned(server.listener.LocalPort()));
    std::fflush(stdout);
    return app.exec();
}
