/*
 * Runs the server's start-up against a fixture with fake printers, tray, window and message box,
 * and checks what it logs, shows, stores and returns. A test first prepares the fixture (registry
 * values, SQL on the server table, options, a held lock or port), because start-up reads these
 * while it runs. It then starts the server through Started, or through Make and Form_Load where
 * the way start-up ends matters. The results to tell apart are Running, EndedAtOnce, which skips
 * the shut-down, and Unloaded, which goes through it and logs the terminated line.
 */
#include "app_fixture_support.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings_values.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "support/log_entries.h"
#include "tcp_client_support.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// The six switch lines in the order they are logged. The two automatic starts are passed in as
// "activated" or "NOT activated"; the other four are fixed, so the list fits a start that leaves
// those at the fixture's settings.
QStringList Switches(const QString& logon, const QString& service) {
    return {QStringLiteral("Automatic start of server upon log in ") + logon,
            QStringLiteral("Automatic start of print service ") + service,
            QStringLiteral("Start server in minimized mode NOT activated"),
            QStringLiteral("Run server in silent mode NOT activated"),
            QStringLiteral("Logging activated"),
            QStringLiteral("Network traffic logging NOT activated")};
}

// What a start that ends early must leave as it found it: the log files of
// an old week (the server's and the component's) and the server record.
struct Planted {
    // Plants the traces through the fixture, so it must be constructed before the start under
    // test. It keeps a reference to the fixture and must not outlive it.
    explicit Planted(AppFixture& f) : f(f) {
        const int week = Log::WeekNumber(QDate::currentDate());
        // Half a year away from the current week and within 1 to 52, so the planted files can't be
        // mistaken for this week's log: week 10 gives 35 % 52 + 1 = 36, week 40 gives 65 % 52 + 1
        // = 14.
        const int old = (week + 25) % 52 + 1;
        for (const char* base : {"QelServer", "QelPrinter"}) {
            QFile file(QDir(f.programFolder).filePath(QStringLiteral("%1%2.log").arg(QLatin1String(base)).arg(old)));
            if (file.open(QIODevice::WriteOnly)) file.write("old week\r\n");
            // The name is kept even if the file could not be written; ExpectUntouched then fails
            // on the missing file instead of passing with nothing to check.
            logs << file.fileName();
        }
        // Values that a successful start would replace with the listener's address, the computer
        // name and the bound port, so a start that got too far shows in Record.
        f.Sql(QStringLiteral("UPDATE tbServer SET IP = '10.9.9.9', HostName = 'first', Port = 20001"));
    }
    // Reads the record through a connection of its own, joined into one text so that a single
    // comparison covers all three columns.
    QString Record() const {
        return db::Database::Open(QDir(f.programFolder).filePath(QStringLiteral("kevra.mdb")))
            ->QueryValue(QStringLiteral("SELECT IP || '|' || HostName || '|' || Port FROM tbServer"))
            .toString();
    }
    // The entries of this week's log (LogEntries would read the old one).
    QStringList CurrentEntries() const {
        return LogEntries(QDir(f.programFolder)
                              .filePath(QStringLiteral("QelServer%1.log").arg(Log::WeekNumber(QDate::currentDate()))));
    }
    void ExpectUntouched() const {
        for (const QString& log : logs) EXPECT_TRUE(QFile::exists(log)) << log.toStdString();
        EXPECT_EQ(Record(), QStringLiteral("10.9.9.9|first|20001"));
    }
    AppFixture& f;
    QStringList logs;
};

TEST(Startup, LogsItsLinesInOrderAndRunsWithTheServiceStopped) {
    AppFixture f;
    // The Run value counts with its letter case ignored.
    f.SetMachineValue(gsRegKeyRun, QStringLiteral("QelServer"), f.options.programPath.toUpper());
    ServerApp& app = f.Started();
    QStringList expected{QStringLiteral("QelServer version 1.0.6 Zem version 1.00")};
    expected << Switches(QStringLiteral("activated"), QStringLiteral("NOT activated"))
             << QStringLiteral("QelServer succesfully started");
    // The whole list is compared, so an extra, missing or misplaced line fails: the version, six
    // switches and the closing line make eight entries.
    EXPECT_EQ(f.LogEntries(), expected);
    EXPECT_FALSE(app.bStartingUp);
    EXPECT_FALSE(app.core.g.gbServiceStarted);
    EXPECT_TRUE(f.controls.serviceEnabled);
    EXPECT_TRUE(f.controls.jobDeleteEnabled);
    EXPECT_EQ(app.lists.panSB.panel(2).text, app.printers.gvStatusStopped);
    EXPECT_EQ(f.tray.calls, QStringList{QStringLiteral("init")});
    EXPECT_EQ(f.window.calls, (QStringList{"load", "captions"}));
    EXPECT_EQ(app.lists.lvwPrinter.count(), 2);
    EXPECT_TRUE(f.box.shown.isEmpty());
    EXPECT_EQ(f.pointer.pointers.last(), MousePointer::Default);

    // The listener is up and its address is in the server record; a print
    // request meets the stopped service.
    auto record = db::Database::Open(QDir(f.programFolder).filePath(QStringLiteral("kevra.mdb")))
                      ->OpenSnapshot(QStringLiteral("SELECT IP, Port, HostName FROM tbServer"));
    // Stops the test here if there is no row, since the fields are read next.
    ASSERT_FALSE(record->Eof());
    EXPECT_EQ(record->Field(QStringLiteral("IP")).toString(), app.listener.LocalIP());
    EXPECT_EQ(record->Field(QStringLiteral("Port")).toInt(), app.listener.LocalPort());
    EXPECT_EQ(record->Field(QStringLiteral("HostName")).toString(), SysGetComputerName());
    // A second step must reach the end: start-up updates the one server row and doesn't add
    // another.
    record->MoveNext();
    EXPECT_TRUE(record->Eof());
    TestClient client(app.listener.LocalPort());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.request(f.Print(1, 1).toLatin1()).endsWith("1001"));
}

// The loops over the printers reach the last slot: its row, its component
// object, its first check and its job timer come with start-up and go with
// the shut-down.
TEST(Startup, TheLastSlotIsStartedAndShutDownLikeTheFirst) {
    // Printers 1 and 5 only, so list position and printer number differ: printer 5 is row 1 of the
    // list, and its tag carries the number.
    AppFixture f({1, 5});
    ServerApp& app = f.Started();
    ASSERT_EQ(app.lists.lvwPrinter.count(), 2);
    EXPECT_EQ(app.lists.lvwPrinter.row(1).tag, QStringLiteral("5"));
    ASSERT_NE(f.fakes[5], nullptr);
    EXPECT_EQ(app.components.MainSetQelPrinterRef(nullptr, 5), f.fakes[5]);
    EXPECT_EQ(app.printers.gPrinterSlot[5].Status, PrinterStatus::Ready) << "the first poll checked it";
    // Job timers count from zero while printers count from one, so printer 5 has timer 4. The
    // assertion also guards the dereference below.
    ASSERT_TRUE(app.tmrJob[4]);
    app.cmdService_Click();
    EXPECT_TRUE(app.tmrJob[4]->isActive());
    ASSERT_TRUE(app.jobs.SrvAddJob(f.Print(5, 1)));
    // Calls the timer's handler directly, so the test doesn't depend on the interval running out.
    app.tmrJob_Timer(4);
    ASSERT_EQ(f.Fake(5).starts.size(), 1);
    EXPECT_EQ(f.Fake(5).starts[0].printerId, 5);

    app.Unload(UnloadMode::ForcedQuit);
    EXPECT_FALSE(app.tmrJob[4]);
    EXPECT_EQ(app.components.MainSetQelPrinterRef(nullptr, 5), nullptr);
}

TEST(Startup, ATakenPortLeavesTheServiceStoppedEvenWithAutomaticStart) {
    for (qint32 silent : {0, 1}) {
        SCOPED_TRACE(silent);
        // Declared before the fixture and therefore destroyed after it, so the port stays taken
        // for as long as the server exists.
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
        AppFixture f;
        f.SetUserSwitch(QStringLiteral("dwSilentMode"), silent);
        // Asks for the automatic start, so that a stopped service below can only come from the
        // port that could not be opened.
        f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
        f.options.port = taken.serverPort();
        ServerApp& app = f.Started();
        const QStringList log = f.LogEntries();
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log[log.size() - 2], QStringLiteral("Could not initialize TCP-port."));
        EXPECT_EQ(log.last(), silent ? QStringLiteral("QelServer succesfully started in silent mode")
                                     : QStringLiteral("QelServer succesfully started"));
        EXPECT_FALSE(app.core.g.gbServiceStarted);
        EXPECT_FALSE(f.controls.serviceEnabled);
        EXPECT_EQ(app.lists.panSB.panel(2).text, app.printers.gvStatusStopped);
        // Silent mode holds back the message box but not the log line, which is checked in both
        // rounds.
        ASSERT_EQ(f.box.shown.size(), silent ? 0 : 1);
        if (!silent) {
            EXPECT_EQ(f.box.shown[0].text, f.Text(12014));
            EXPECT_EQ(f.box.shown[0].icon, MsgIcon::Exclamation);
        }
    }
}

TEST(Startup, AutomaticServiceStartRunsTheServiceAndDisablesJobDeletion) {
    AppFixture f;
    f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1, StartMinimized = 1"));
    ServerApp& app = f.Started();
    EXPECT_TRUE(app.core.g.gbServiceStarted);
    EXPECT_FALSE(f.controls.jobDeleteEnabled);
    EXPECT_EQ(f.window.state, WindowState::Minimized);
    EXPECT_EQ(f.tray.picture, TrayPicture::ServiceStarted);
}

TEST(Startup, ASecondCopyEndsAtOnceWithoutTouchingTheLog) {
    for (qint32 silent : {0, 1}) {
        SCOPED_TRACE(silent);
        AppFixture f;
        f.SetUserSwitch(QStringLiteral("dwSilentMode"), silent);
        const Planted planted(f);
        QLockFile first(f.options.instanceLockFile);
        // Plays the first copy. A timeout of 0 makes the attempt fail at once instead of waiting
        // if the lock can't be had.
        ASSERT_TRUE(first.tryLock(0));
        EXPECT_EQ(f.Make().Form_Load(), StartupEnd::EndedAtOnce);
        // The checks follow Reset, so that clearing away the refused copy is also held to leave
        // the logs, the record and the first copy's lock alone.
        f.Reset();
        EXPECT_TRUE(planted.CurrentEntries().isEmpty());
        planted.ExpectUntouched();
        EXPECT_TRUE(first.isLocked());
        EXPECT_TRUE(QFile::exists(f.options.instanceLockFile)) << "the first copy's lock stays";
        ASSERT_EQ(f.box.shown.size(), silent ? 0 : 1);
        if (!silent) {
            EXPECT_EQ(f.box.shown[0].text, f.Text(12009, f.Text(9003)));
        }
        EXPECT_TRUE(f.tray.calls.isEmpty());
        // Once the first has gone, the next copy starts.
        first.unlock();
        f.Reset();
        EXPECT_EQ(f.Make().Form_Load(), StartupEnd::Running);
    }
}

TEST(Startup, APrinterTableThatCannotBeOpenedEndsAtOnceWithoutTheShutDown) {
    AppFixture f;
    const Planted planted(f);
    f.Sql(QStringLiteral("DROP TABLE tbPrinter"));
    ServerApp& app = f.Make();
    bool ended = false;
    // Connected before Form_Load so that a signal sent during start-up would be caught. This end
    // is reported by the return value alone.
    QObject::connect(&app, &ServerApp::ended, [&] { ended = true; });
    EXPECT_EQ(app.Form_Load(), StartupEnd::EndedAtOnce);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(app.bStartingUp);
    // Only the record is compared here: unlike a second copy, this failure does write to this
    // week's log.
    EXPECT_EQ(planted.Record(), QStringLiteral("10.9.9.9|first|20001"));
    EXPECT_FALSE(planted.CurrentEntries().isEmpty()) << "the failure is logged";
    EXPECT_FALSE(planted.CurrentEntries().contains(QStringLiteral("QelServer terminated.")));
    EXPECT_TRUE(f.tray.calls.isEmpty());
    EXPECT_FALSE(f.window.calls.contains(QStringLiteral("unload")));
}

TEST(Startup, EachSwitchLineReadsItsOwnSwitch) {
    const QStringList labels{QStringLiteral("Automatic start of server upon log in"),
                             QStringLiteral("Automatic start of print service"),
                             QStringLiteral("Start server in minimized mode"),
                             QStringLiteral("Run server in silent mode"),
                             QStringLiteral("Logging"),
                             QStringLiteral("Network traffic logging")};
    constexpr int kLogging = 4;
    // One action per label, in the same order as the labels; the index ties them together, so a
    // new switch needs an entry at the same place in both.
    const std::function<void(AppFixture&)> alone[] = {
        [](AppFixture& f) { f.SetMachineValue(gsRegKeyRun, QStringLiteral("QelServer"), f.options.programPath); },
        [](AppFixture& f) { f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1")); },
        [](AppFixture& f) { f.Sql(QStringLiteral("UPDATE tbServer SET StartMinimized = 1")); },
        [](AppFixture& f) { f.SetUserSwitch(QStringLiteral("dwSilentMode"), 1); },
        [](AppFixture&) {},  // logging, which every case needs to read the lines
        [](AppFixture& f) { f.SetUserSwitch(QStringLiteral("dwUseTrafficLog"), 1); },
    };
    for (int on = 0; on < 6; ++on) {
        SCOPED_TRACE(labels[on].toStdString());
        AppFixture f;
        alone[on](f);
        f.Started();
        QStringList expected;
        for (int i = 0; i < 6; ++i)
            expected << labels[i] + (i == on || i == kLogging ? QStringLiteral(" activated") : QStringLiteral(" NOT activated"));
        // Skips the version line at index 0 and stops before the closing line, whose text differs
        // in silent mode.
        EXPECT_EQ(f.LogEntries().mid(1, 6), expected);
    }
}

// A quit signal while a modal box of the first steps is open: the second
// copy's notice, or a database that cannot be opened.
TEST(Startup, AQuitBeforeThereIsAnythingToShutDownEndsQuietlyAndNotZero) {
    for (bool secondCopy : {true, false}) {
        SCOPED_TRACE(secondCopy);
        AppFixture f;
        QLockFile first(f.options.instanceLockFile);
        if (secondCopy) ASSERT_TRUE(first.tryLock(0));
        else QFile::remove(QDir(f.programFolder).filePath(QStringLiteral("kevra.mda")));
        ServerApp& app = f.Make();
        // Empty until the signal comes, which keeps "not sent" apart from an exit code of 0.
        std::optional<int> code;
        QObject::connect(&app, &ServerApp::ended, [&](int c) { code = c; });
        // Runs while the box is open, so Unload is entered from inside Form_Load, which must then
        // still return EndedAtOnce and show no second box.
        f.box.whileShown = [&](const MessageBoxRequest&) { app.Unload(UnloadMode::ForcedQuit); };
        EXPECT_EQ(app.Form_Load(), StartupEnd::EndedAtOnce);
        EXPECT_EQ(f.box.shown.size(), 1);
        ASSERT_TRUE(code);
        EXPECT_NE(*code, 0);
        EXPECT_TRUE(f.LogEntries().filter(QStringLiteral("QelServer terminated.")).isEmpty());
        EXPECT_TRUE(f.tray.calls.isEmpty());
    }
}

// Only another copy's lock is "already started"; whatever else keeps the lock
// file from being made is a failed start-up that says what is in the way.
TEST(Startup, ALockFileThatCannotBeMadeIsAFailureNotASecondCopy) {
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder);
        AppFixture f;
        if (folder) {
            // A folder at the lock file's own path gives EISDIR; the other round puts a plain file
            // where its parent folder should be, which gives ENOTDIR.
            ASSERT_TRUE(QDir().mkpath(f.options.instanceLockFile));
        } else {
            // Its folder is a plain file.
            QFile file(f.dir.filePath(QStringLiteral("run")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            f.options.instanceLockFile = f.dir.filePath(QStringLiteral("run/QelServer.lock"));
        }
        EXPECT_EQ(f.Make().Form_Load(), StartupEnd::EndedAtOnce);
        // Built from the system's own number and text, so on Linux the first round expects
        // "Startup failed. Error: 21 Is a directory: " and then the path.
        const QString line = QStringLiteral("Startup failed. Error: %1 %2: %3")
                                 .arg(folder ? EISDIR : ENOTDIR)
                                 .arg(QString::fromLocal8Bit(std::strerror(folder ? EISDIR : ENOTDIR)))
                                 .arg(f.options.instanceLockFile);
        // The failure is the sole entry: start-up stops before the version line, and no terminated
        // line follows.
        EXPECT_EQ(f.LogEntries(), QStringList{line});
        ASSERT_EQ(f.box.shown.size(), 1);
        EXPECT_EQ(f.box.shown[0].text, line + QChar(13) + f.Text(12015));
        EXPECT_TRUE(f.tray.calls.isEmpty());
    }
}

TEST(Startup, AJobTableThatCannotBeOpenedUnloadsWithoutTheQuitQuestion) {
    AppFixture f;
    f.Sql(QStringLiteral("DROP TABLE tbJob"));
    ServerApp& app = f.Make();
    std::optional<int> ended;
    QObject::connect(&app, &ServerApp::ended, [&](int code) { ended = code; });
    // A missing job table is met later than a missing printer table, so this end goes through the
    // shut-down and sends the ended signal.
    EXPECT_EQ(app.Form_Load(), StartupEnd::Unloaded);
    ASSERT_TRUE(ended);
    // A supervisor or a script must see that start-up failed.
    EXPECT_NE(*ended, 0);
    EXPECT_EQ(f.LogEntries().last(), QStringLiteral("QelServer terminated."));
    // The quit question is the box with OK and Cancel; a failed start must not ask it.
    for (const MessageBoxRequest& box : f.box.shown) EXPECT_NE(box.buttons, MsgButtons::OKCancel);
    // The tray is ended although it was never set up: there is no "init" before the "end".
    EXPECT_EQ(f.tray.calls, QStringList{QStringLiteral("end")});
}

TEST(Startup, AnUnexpectedFailureIsReportedAndUnloadsThroughTheShutDown) {
    struct FailingTray : RecordingTray {
        void STInit(const QString&) override { throw Failure(5, QStringLiteral("Invalid procedure call")); }
    };
    AppFixture f;
    FailingTray tray;
    ServerApp& app = f.Make();
    // Must be replaced before Form_Load, which calls STInit and so meets the thrown Failure.
    app.core.tray = &tray;
    EXPECT_EQ(app.Form_Load(), StartupEnd::Unloaded);
    const QString report = QStringLiteral("Startup failed. Error: 5 Invalid procedure call");
    const QStringList log = f.LogEntries();
    ASSERT_GE(log.size(), 2);
    // The report comes just before the terminated line, so the failure is logged first and the
    // shut-down runs after it.
    EXPECT_EQ(log[log.size() - 2], report);
    EXPECT_EQ(log.last(), QStringLiteral("QelServer terminated."));
    ASSERT_EQ(f.box.shown.size(), 1);
    EXPECT_EQ(f.box.shown[0].text, report + QChar(13) + f.Text(12015));
    EXPECT_EQ(f.box.shown[0].icon, MsgIcon::None);
    EXPECT_FALSE(app.bStartingUp);
    EXPECT_EQ(app.core.g.gbQuitQuestion, 0);
}

TEST(Startup, TheQueueLeftInTheTableIsPrintedInItsOrderAfterARestart) {
    AppFixture f;
    {
        ServerApp& app = f.Started();
        app.cmdService_Click();
        for (const char* ws : {"A", "B", "C"}) ASSERT_TRUE(app.jobs.SrvAddJob(f.Print(1, 1, QString::fromUtf8(ws))));
        // Quits before any job timer has been run by hand, leaving the three jobs in the table for
        // the next start.
        app.Unload(UnloadMode::ForcedQuit);
        f.Reset();
    }
    // Lets the second start run the service by itself, without the button click the first one
    // needed.
    f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
    ServerApp& app = f.Started();
    QStringList printed;
    for (int i = 0; i < 3; ++i) {
        app.tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), i + 1);
        // The seventh tab-separated field of the job text holds the workstation name given to
        // Print, here A, B or C, which identifies the job.
        printed << f.Fake(1).starts.last().jobText.section(QLatin1Char('\t'), 6, 6);
        // Reports the print as done before the next tick, so that the printer is free for the next
        // job; the empty table at the end shows that finished jobs were deleted.
        f.Fake(1).Finish(QStringLiteral("OK\t"));
    }
    EXPECT_EQ(printed, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(f.StoredJobs().isEmpty());
}

}  // namespace
