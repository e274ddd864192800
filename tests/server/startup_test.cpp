#include "app_fixture_support.h"
#include "core/log.h"
#include "core/settings_values.h"
#include "platform/db/database.h"
#include "support/log_entries.h"
#include "tcp_client_support.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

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
    explicit Planted(AppFixture& f) : f(f) {
        const int week = Log::WeekNumber(QDate::currentDate());
        const int old = (week + 25) % 52 + 1;
        for (const char* base : {"QelServer", "QelPrinter"}) {
            QFile file(QDir(f.programFolder).filePath(QStringLiteral("%1%2.log").arg(QLatin1String(base)).arg(old)));
            if (file.open(QIODevice::WriteOnly)) file.write("old week\r\n");
            logs << file.fileName();
        }
        f.Sql(QStringLiteral("UPDATE tbServer SET IP = '10.9.9.9', HostName = 'first', Port = 20001"));
    }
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
    TestClient client(app.listener.LocalPort());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.request(f.Print(1, 1).toLatin1()).endsWith("1001"));
}

TEST(Startup, ATakenPortLeavesTheServiceStoppedEvenWithAutomaticStart) {
    for (qint32 silent : {0, 1}) {
        SCOPED_TRACE(silent);
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
        AppFixture f;
        f.SetUserSwitch(QStringLiteral("dwSilentMode"), silent);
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
        ASSERT_TRUE(first.tryLock(0));
        EXPECT_EQ(f.Make().Form_Load(), StartupEnd::EndedAtOnce);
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
    QObject::connect(&app, &ServerApp::ended, [&] { ended = true; });
    EXPECT_EQ(app.Form_Load(), StartupEnd::EndedAtOnce);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(app.bStartingUp);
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
        EXPECT_EQ(f.LogEntries().mid(1, 6), expected);
    }
}

TEST(Startup, AJobTableThatCannotBeOpenedUnloadsWithoutTheQuitQuestion) {
    AppFixture f;
    f.Sql(QStringLiteral("DROP TABLE tbJob"));
    ServerApp& app = f.Make();
    bool ended = false;
    QObject::connect(&app, &ServerApp::ended, [&] { ended = true; });
    EXPECT_EQ(app.Form_Load(), StartupEnd::Unloaded);
    EXPECT_TRUE(ended);
    EXPECT_EQ(f.LogEntries().last(), QStringLiteral("QelServer terminated."));
    for (const MessageBoxRequest& box : f.box.shown) EXPECT_NE(box.buttons, MsgButtons::OKCancel);
    EXPECT_EQ(f.tray.calls, QStringList{QStringLiteral("end")});
}

TEST(Startup, AnUnexpectedFailureIsReportedAndUnloadsThroughTheShutDown) {
    struct FailingTray : RecordingTray {
        void STInit(const QString&) override { throw Failure(5, QStringLiteral("Invalid procedure call")); }
    };
    AppFixture f;
    FailingTray tray;
    ServerApp& app = f.Make();
    app.core.tray = &tray;
    EXPECT_EQ(app.Form_Load(), StartupEnd::Unloaded);
    const QString report = QStringLiteral("Startup failed. Error: 5 Invalid procedure call");
    const QStringList log = f.LogEntries();
    ASSERT_GE(log.size(), 2);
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
        app.Unload(UnloadMode::ForcedQuit);
        f.Reset();
    }
    f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
    ServerApp& app = f.Started();
    QStringList printed;
    for (int i = 0; i < 3; ++i) {
        app.tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), i + 1);
        printed << f.Fake(1).starts.last().jobText.section(QLatin1Char('\t'), 6, 6);
        f.Fake(1).Finish(QStringLiteral("OK\t"));
    }
    EXPECT_EQ(printed, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(f.StoredJobs().isEmpty());
}

}  // namespace
