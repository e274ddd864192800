// kevra_harness: the server's request road without a window.
//
//   kevra_harness <program folder> [--settings-root <folder>] [--port <n>]
//                 [--address <listen address>]
//
// Listens on the port of tbServer, or on the one given (0: any free port), on
// every interface unless an address is given.
// Prints "listening PORT" once ready and runs until SIGTERM or SIGINT.
#include "harness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte; the event loop sees it and quits.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the program folder"));
    QCommandLineOption settingsRoot(QStringLiteral("settings-root"),
                                    QStringLiteral("Folder of the settings files instead of the real settings."),
                                    QStringLiteral("folder"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port instead of tbServer's."),
                                  QStringLiteral("n"));
    QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"));
    parser.addOptions({settingsRoot, portOption, addressOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    qint32 port = -1;
    if (parser.isSet(portOption)) {
        bool ok = false;
        port = parser.value(portOption).toInt(&ok);
        if (!ok || port < 0) {
            std::fputs("kevra_harness: --port needs a number from 0\n", stderr);
            return 2;
        }
    }

    QHostAddress address(QHostAddress::Any);
    if (parser.isSet(addressOption) && !address.setAddress(parser.value(addressOption))) {
        std::fputs("kevra_harness: --address needs an IP address\n", stderr);
        return 2;
    }

    Harness harness(parser.positionalArguments()[0], parser.value(settingsRoot));
    if (!harness.Open()) {
        std::fputs("kevra_harness: the database could not be opened (see the log)\n", stderr);
        return 1;
    }
    if (!harness.Listen(port, address)) {
        std::fputs("kevra_harness: could not listen (see the log)\n", stderr);
        return 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return 1;
    QSocketNotifier stop(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    std::printf("listening %d\n", int(harness.listener.LocalPort()));
    std::fflush(stdout);
    return app.exec();
}
