// QelServer: the print server with its window. The program folder is the
// folder of the running program; there is no command line.
#include "ui/window_services.h"
#include "core/owner_files.h"
#include "printers/comapi_source.h"
#include "server/event_loop.h"
#include "server/quit_signals.h"
#include "server/server_app.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QString InstanceLockFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("QelServer.lock"));
}

}  // namespace

int main(int argc, char** argv) {
    KeepNewFilesToOwner();
    UsePlainEventLoop();
    QApplication qapp(argc, argv);
    // The window's close box hides it; only the shut-down ends the program.
    qapp.setQuitOnLastWindowClosed(false);

    const QString folder = QCoreApplication::applicationDirPath();
    LoadedComApi comapi(folder);
    ServerOptions options;
    options.programFolder = folder;
    options.programPath = QCoreApplication::applicationFilePath();
    options.instanceLockFile = InstanceLockFile();
    options.api = comapi.source();
    ServerApp server(options);

    // The window attaches its interfaces to the server before start-up, and
    // its commands reach the server's.
    WindowServices services(server);
    frmSrvMain window(server.core, server.lists, server.printers, services);
    services.attachWindow(window);
    QtMessageBox messageBox;
    QtBusyPointer busyPointer;
    server.core.messageBox = &messageBox;
    server.core.busyPointer = &busyPointer;
    server.core.window = &window;
    server.core.controls = &window;
    server.core.tray = &window.tray();
    ConnectWindowCommands(server, window, services);

    // The shut-down ends the process at once: nothing that is still on the
    // stack below it may run on with closed tables.
    QObject::connect(&server, &ServerApp::ended, [](int code) {
        std::fflush(nullptr);
        _exit(code);
    });
    // SIGTERM, SIGINT and SIGHUP are a forced quit; the desktop session's end
    // is one too, without any question.
    const auto quitSignals =
        QuitOnSignals({SIGTERM, SIGINT, SIGHUP}, [&server] { server.Unload(UnloadMode::ForcedQuit); });
    if (!quitSignals) return 1;
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, [&] { server.Unload(UnloadMode::SessionEnd); });

    switch (server.Form_Load()) {
    case StartupEnd::Running: return qapp.exec();
    case StartupEnd::EndedAtOnce: return 1;
    case StartupEnd::Unloaded: return 1;
    }
    return 1;
}
