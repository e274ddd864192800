// Start-up: the settings, the second-copy test, the log, the lists, the
// database, the printers and their component objects, the queue, the
// listener, the tray icon, the status poll and, when configured, the service.
#include "core/db_failure.h"
#include "core/helpers.h"
#include "core/server_record.h"
#include "core/settings_values.h"
#include "server/server_app.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Any value but 0 counts as on: "Logging" with 1 gives "Logging activated", with 0 "Logging NOT
// activated".
QString Activated(const QString& label, qint32 on) {
    return label + (on ? QStringLiteral(" activated") : QStringLiteral(" NOT activated"));
}

// The system's error for a lock file that QLockFile could not make, found by
// opening it as a lock file is opened; a file the probe makes goes again.
int ProbeFileError(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::unlink(name.constData());
    }
    if (fd < 0) return errno;
    ::close(fd);
    // It opens (a FIFO, a device): it is still no lock file.
    return EIO;
}

}  // namespace

void ServerApp::StartupFailureReport() { StartupFailureReport(CaughtErrorText()); }

void ServerApp::StartupFailureReport(const QString& errorText) {
    const QString text = QStringLiteral("Startup failed. Error: ") + errorText;
    core.log.LogWrite(text);
    ShowUnlessSilent(core, text + QChar(13) + T(12015));
}

bool ServerApp::TakeInstanceLock() {
    if (options.instanceLockFile.isEmpty()) return true;
    instanceLock_ = std::make_unique<QLockFile>(options.instanceLockFile);
    // A lock left by a copy that was killed is taken over.
    if (instanceLock_->tryLock(0)) return true;
    const QLockFile::LockError error = instanceLock_->error();
    instanceLock_.reset();
    // Another copy holds a lock file; anything else in its place is not one.
    if (error == QLockFile::LockFailedError && QFileInfo(options.instanceLockFile).isFile()) {
        ShowUnlessSilent(core, T(12009, core.g.gsAppTitle), MsgIcon::Information);
    } else {
        // A folder in its place or a folder without write permission: no
        // other copy runs, and the operator must learn what is in the way.
        const int number = ProbeFileError(options.instanceLockFile);
        StartupFailureReport(QString::number(number) + QLatin1Char(' ') +
                             QString::fromLocal8Bit(std::strerror(number)) + QStringLiteral(": ") +
                             options.instanceLockFile);
    }
    return false;
}

void ServerApp::EndQuietly() {
    unloading_ = true;
    unloaded_ = true;
    instanceLock_.reset();
    emit ended(1);
}

void ServerApp::StartupFailureExit() {
    startupFailed_ = true;
    bStartingUp = false;
    // Only in memory: nothing may ask before this unload.
    core.g.gbQuitQuestion = 0;
    Unload(UnloadMode::Program);
}

StartupEnd ServerApp::Form_Load() {
    Globals& g = core.g;
    try {
        bStartingUp = true;
        g.gbServiceStarted = false;
        g.gsZemVersion = QStringLiteral("1.00");
        // The language decides where the first text comes from.
        SettingsReadLanguage(core);
        SettingsReadCountryNo(core);
        g.gsSettingsTitle = T(9001);
        g.gsAppTitle = T(9003);
        g.gsProgramName = g.gsAppTitle;
        core.log.LogInit(QStringLiteral("QelServer"));
        g.gsExePath = options.programPath;
        SettingsReadAutoStartLogon(core);
        SettingsReadUserSwitches(core);

        if (!TakeInstanceLock() || unloaded_) {
            bStartingUp = false;
            return StartupEnd::EndedAtOnce;
        }

        core.log.LogDeleteOld(QStringLiteral("QelServer"));
        core.log.LogDeleteOld(QStringLiteral("QelPrinter"));
        SettingsReadAddinScala(core);
        SettingsReadMaxQueuedJobs(core);
        core.log.LogWrite(QStringLiteral("QelServer version %1.%2.%3 Zem version %4")
                              .arg(KEVRA_VERSION_MAJOR)
                              .arg(KEVRA_VERSION_MINOR)
                              .arg(KEVRA_VERSION_PATCH)
                              .arg(g.gsZemVersion));
        printers.SrvInitStatusTexts(core.texts);

        SetStatusBarText(core, T(10082), MousePointer::Hourglass);
        if (unloaded_) return StartupEnd::EndedAtOnce;
        core.window->loadResources();
        const ListGeometry geometry = core.window->listGeometry();
        lists.SrvInitMainLists(geometry.printerListLeft, geometry.printerListWidth, geometry.jobListWidth,
                               SysGetComputerName());
        lists.SrvSetTrafficStatus(printers.gvTrafficNone);
        lists.SrvSetSilentModeText();
        core.window->SetCaptions();

        if (!database.SrvOpenDatabases() || unloaded_) {
            bStartingUp = false;
            return StartupEnd::EndedAtOnce;
        }
        SrvInitServerSettings(database);
        core.log.LogWrite(Activated(QStringLiteral("Automatic start of server upon log in"), g.gbAutoStartLogon));
        core.log.LogWrite(Activated(QStringLiteral("Automatic start of print service"), g.gbAutoStartService));
        core.log.LogWrite(Activated(QStringLiteral("Start server in minimized mode"), g.gbStartMinimized));
        core.log.LogWrite(Activated(QStringLiteral("Run server in silent mode"), g.gbSilentMode));
        core.log.LogWrite(Activated(QStringLiteral("Logging"), core.log.gbUseLog));
        core.log.LogWrite(Activated(QStringLiteral("Network traffic logging"), core.log.gbUseTrafficLog));
        if (!database.SrvPrinterOpenDB() || unloaded_) {
            database.SrvCloseDatabases();
            bStartingUp = false;
            return StartupEnd::EndedAtOnce;
        }
        shutDownReady_ = true;

        printers.MainInitPrinterArray();
        const bool created = components.MainCreateQelPrinters();
        if (unloaded_) return StartupEnd::Unloaded;
        if (!created) {
            StartupFailureExit();
            return StartupEnd::Unloaded;
        }
        components.MainAddAndInitAllPrinters();
        if (!database.SrvTemplateTypeOpenDB() || !database.SrvJobOpenDB()) {
            StartupFailureExit();
            return StartupEnd::Unloaded;
        }
        jobs.SrvInitAllJobs();

        for (int element = 1; element < kJobTimers; ++element) MakeJobTimer(element);
        // The 32 client slots are free and their buffers empty: the listener
        // was made with the server object and has had no connection yet.

        const qint32 port = options.port ? *options.port : SrvGetServerPort(database);
        if (listener.MainInitTCP(port)) {
            setServiceEnabled(true);
            SrvMainSaveTCPSettings(database, listener.LocalIP(), listener.LocalPort());
        } else {
            core.log.LogWrite(QStringLiteral("Could not initialize TCP-port."));
            ShowUnlessSilent(core, T(12014), MsgIcon::Exclamation);
        }
        core.controls->setJobDeleteEnabled(!g.gbServiceStarted);
        if (g.gbStartMinimized) core.window->setWindowState(WindowState::Minimized);
        // Shows the window and adds the icon, with the window's caption as the tip.
        core.tray->STInit(QString());
        core.tray->STSetIcon(TrayPicture::ServiceStopped);
        poll.tmrStatus.start();
        components.ReConfigCOMPrinters();
        poll.tmrStatus_Timer();
        if (unloaded_) return StartupEnd::Unloaded;

        if (serviceEnabled_ && g.gbAutoStartService)
            cmdService_Click();
        else
            lists.SrvSetServiceStatus(printers.gvStatusStopped);
        if (unloaded_) return StartupEnd::Unloaded;
        core.log.LogWrite(QStringLiteral("QelServer succesfully started") +
                          (g.gbSilentMode ? QStringLiteral(" in silent mode") : QString()));
        bStartingUp = false;
        SetStatusBarText(core, QString(), MousePointer::Default);
        return StartupEnd::Running;
    } catch (...) {
        StartupFailureReport();
        StartupFailureExit();
        return StartupEnd::Unloaded;
    }
}
