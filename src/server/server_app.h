#pragma once
#include "core/core_context.h"
#include "core/database.h"
#include "printers/components.h"
#include "printers/slots.h"
#include "printers/status_poll.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"
#include "server/request_protocol.h"

#include <QHash>
#include <QHostAddress>
#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

// What differs between the program, the headless bench server and the tests.
struct ServerOptions {
    QString programFolder;
    // Empty: the machine's and the user's own settings; a folder: INI files there.
    QString settingsRoot;
    // The running program's own path (gsExePath, compared with the Run value).
    QString programPath;
    // The lock file that marks a running copy; empty: no second-copy test.
    QString instanceLockFile;
    // The component objects; none: those on the vendor library that api reaches.
    QelPrinterFactory factory;
    ComApiSource api;
    QHostAddress listenAddress = QHostAddress::Any;
    // A port instead of the server record's (0: any free one).
    std::optional<qint32> port;
};

// How start-up ended.
enum class StartupEnd {
    Running,      // the server runs
    EndedAtOnce,  // a second copy, or no database: nothing to shut down
    Unloaded      // a later failure: the shut-down has run
};

// Why the main window is asked to unload.
namespace UnloadMode {
constexpr qint16 Close = 0;        // the operator's close box
constexpr qint16 Program = 1;      // the program's own quit
constexpr qint16 SessionEnd = 2;   // the desktop session is ending
constexpr qint16 ForcedQuit = 3;   // SIGTERM, SIGINT, SIGHUP
}  // namespace UnloadMode

// The server as one object: everything the original kept on its main
// window (database, slot table, lists, job store, listener, request handler,
// job and status timers, the five component objects, the service flag), wired
// once. Start-up, the print service and shut-down are its methods; a window
// attaches its interfaces to core before Form_Load.
class ServerApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kJobTimers = PrinterSlots::kUpperIndex - 1;
    static constexpr int kJobTimerIntervalMs = 200;
    // Failed prints, each on a printer that checked out fine after it, that
    // set a job aside.
    static constexpr int kFailedPrintsBeforeAside = 3;

    explicit ServerApp(ServerOptions options, QObject* parent = nullptr);
    ~ServerApp() override;

    // Start-up (startup.cpp).
    StartupEnd Form_Load();

    // The print service and dispatch (print_service.cpp).
    void cmdService_Click();
    bool SrvStartService();
    void SrvStopService();
    void SrvShowServiceStarted();
    void SrvShowServiceStopped();
    void tmrJob_Timer(qint16 index);
    // Makes job timer element (off) and connects it to its tick.
    void MakeJobTimer(int element);
    void MainSetQelPrinterJob(QelPrinter& object, qint32 templateId, qint32 jobId, const QString& jobText);
    void MainUpdatePrinterStatusAfterMPPrintJob(QelPrinter* object, qint32 slot);

    // Quit guard and shut-down (shutdown.cpp).
    bool SrvPreUnload(bool forced);
    // True when the unload is cancelled.
    bool Form_QueryUnload(qint16 unloadMode);
    void Form_Unload();
    // Asks to unload for a reason and runs the shut-down when nothing refuses.
    // A forced quit that comes before start-up has anything to shut down (a
    // second copy showing its notice, a database that is still being opened)
    // ends the program quietly instead: no shut-down, nothing logged.
    void Unload(qint16 unloadMode);
    bool hasUnloaded() const { return unloaded_; }
    // How long the shut-down waits for the prints in hand to end, so that
    // their completions run and no label is printed twice at the next
    // start: longer than a print takes while each library call keeps to the
    // library's default timeout, short enough for a session that ends.
    int printsInHandWaitMs = 15000;

    // The service button's state, which automatic service start looks at.
    bool serviceEnabled() const { return serviceEnabled_; }

    ServerOptions options;
    CoreContext core;
    Database database;
    PrinterSlots printers;
    MainLists lists;
    JobStore jobs;
    Listener listener;
    RequestProtocol protocol;
    PrinterComponents components;
    StatusPoll poll;
    // Element i serves slot i + 1; element 0 exists from the start, the
    // others are added by start-up and removed by shut-down.
    std::array<std::unique_ptr<QTimer>, kJobTimers> tmrJob;
    bool bStartingUp = false;

signals:
    // The program ends now with this code: 0 after a quit, non-zero when
    // start-up failed or was cut off before it had anything to shut down.
    void ended(int exitCode);

private:
    QString T(qint32 id, const QString& args = {});
    void setServiceEnabled(bool enabled);
    void setJobTimer(int element, bool on);
    // Steps of one tick up to the start of the print; true when it started.
    bool DispatchFirstJob(qint32 slot);
    void WaitForPrintsInHand();
    // Runs the slot's tick at the next pass of the event loop instead of at
    // the end of its interval, when its element waits for a job; ticks stay
    // the only road to a print.
    void DispatchSoon(qint32 slot);
    void StartupFailureReport();
    void StartupFailureReport(const QString& errorText);
    void StartupFailureExit();
    // The second-copy test; false when start-up must end at once.
    bool TakeInstanceLock();
    void EndQuietly();

    // The row serial of the job in each slot's hands (0: none), by which its
    // completion knows the job it printed.
    std::array<quint64, PrinterSlots::kUpperIndex> handedOver_{};
    // Per slot: what the printer holds may not be the template its record
    // names, so its next print sends the layout whatever the record says.
    std::array<bool, PrinterSlots::kUpperIndex> layoutInDoubt_{};
    // A job whose print failed counts against itself only when the next
    // check finds its printer fine: paper, head or contact trouble is the
    // printer's, and holds its queue. Per slot, the row serial of the job
    // that failed last (0: none); per row serial, its counted failures.
    struct FailedJob {
        int prints = 0;
        QString reason;
    };
    std::array<quint64, PrinterSlots::kUpperIndex> lastFailed_{};
    // Per slot: an early tick is on its way.
    std::array<bool, PrinterSlots::kUpperIndex> dispatchSoon_{};
    QHash<quint64, FailedJob> failedJobs_;
    void CheckFinished(qint32 slot, bool ok);
    std::unique_ptr<QLockFile> instanceLock_;
    bool serviceEnabled_ = false;
    bool unloading_ = false;
    bool unloaded_ = false;
    // From the open printer table on, a quit runs the shut-down.
    bool shutDownReady_ = false;
    bool startupFailed_ = false;
};
