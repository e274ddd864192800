#include "installed_program_support.h"

#include <csignal>
#include <sys/stat.h>

namespace {

TEST_F(InstalledProgram, QuitSignalsShutDownInOrder) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess* server = Start();
        ASSERT_TRUE(server);
        ASSERT_EQ(::kill(pid_t(server->processId()), signal), 0);
        ASSERT_TRUE(server->waitForFinished(10000));
        EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server->exitCode(), 0);
        EXPECT_EQ(Log().last(), QStringLiteral("QelServer terminated."));
    }
}

// A supervisor or a script learns from the exit status that start-up failed.
TEST_F(InstalledProgram, AStartUpThatFailsEndsWithANonZeroStatus) {
    Sql(QStringLiteral("DROP TABLE tbJob"));
    QProcess& server = Launch();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(server.exitCode(), 0);
    EXPECT_EQ(Log().last(), QStringLiteral("QelServer terminated."));
}

// The second copy's notice waits for an operator; a quit signal meanwhile
// ends it without a word in the running copy's log.
TEST_F(InstalledProgram, ASecondCopyShowingItsNoticeEndsQuietlyOnAQuitSignal) {
    QProcess* first = Start();
    ASSERT_TRUE(first);
    QFile user(dir.filePath(QStringLiteral("settings/user/Dralo/Kevra.ini")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("[SOFTWARE]\nDralo\\Kevra\\QelServer\\dwUseLog=dword:00000001\n");
    user.close();
    const QStringList before = Log();
    QProcess& second = Launch();
    EXPECT_FALSE(second.waitForFinished(1500)) << "the notice was not shown";
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstalledProgram, ASecondCopyEndsAtOnceAndLeavesTheLogAlone) {
    QProcess* first = Start();
    ASSERT_TRUE(first);
    const QStringList before = Log();
    // Launch and not Start, because Start would report the expected early end as a failure. The
    // vector may move its elements here, but first points at the QProcess itself, which stays
    // where it is.
    QProcess& second = Launch();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstalledProgram, ATakenPortStartsWithoutTheListener) {
    QTcpServer taken;
    // Takes the port that SetUp wrote to tbServer, before the server gets to it.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, port));
    QProcess* server = Start();
    ASSERT_TRUE(server);
    EXPECT_TRUE(Log().contains(QStringLiteral("Could not initialize TCP-port.")));
    EXPECT_EQ(server->state(), QProcess::Running);
}

// Started with the most open umask there is, kevradb and the server still
// make every data file, log and setting of theirs for their owner alone.
class OpenUmask : public InstalledProgram {
protected:
    void SetUp() override {
        old_ = umask(0);
        InstalledProgram::SetUp();
    }
    void TearDown() override {
        InstalledProgram::TearDown();
        umask(old_);
    }
    mode_t old_ = 0;
};

TEST_F(OpenUmask, DataFilesLogsAndSettingsAreTheOwnersAlone) {
    QProcess* server = Start();
    ASSERT_TRUE(server);
    const QDir folder(program);
    QStringList files{QStringLiteral("kevra.mdb"), QStringLiteral("kevra.mdb-wal"), QStringLiteral("kevra.mdb-shm"),
                      QStringLiteral("kevra_backup.mdb"), QStringLiteral("kevra.mda")};
    files << folder.entryList({QStringLiteral("*.log")}, QDir::Files);
    for (QString& name : files) name = folder.filePath(name);
    files << dir.filePath(QStringLiteral("settings/machine/Dralo/Kevra.ini"));
    ASSERT_GT(files.size(), 6) << "no log file";
    for (const QString& file : files) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        EXPECT_EQ(st.st_mode & 077, 0u) << file.toStdString() << " " << std::oct << (st.st_mode & 0777);
    }
    server->terminate();
    ASSERT_TRUE(server->waitForFinished(10000));
}

TEST_F(InstalledProgram, RequestsBecomeLabelsAndLeaveTheQueue) {
    PrinterSimulator sim;
    QString error;
    const QString labels = dir.filePath(QStringLiteral("labels"));
    QDir().mkpath(labels);
    ASSERT_TRUE(sim.Start({QStringLiteral("NET")}, labels, &error)) << error.toStdString();
    AddNetworkPrinter(sim.printer(QStringLiteral("NET")).port);
    Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
    QProcess* server = Start();
    ASSERT_TRUE(server);
    EXPECT_TRUE(Request(QStringLiteral("KEVRA\t1.00\tP\t1\t2\t2\tWS1\t0\t\t\tanna\tjob\tHej")).startsWith("KEVRA\tOK"));
    // The job leaves the queue once the printer has answered the print, so
    // both labels are written by then.
    ASSERT_TRUE(WaitFor(
        [&] {
            return db::Database::Open(QDir(program).filePath(QStringLiteral("kevra.mdb")))
                ->OpenSnapshot(QStringLiteral("SELECT Id FROM tbJob"))
                ->Eof();
        },
        20000));
    const QStringList names = QDir(labels).entryList({QStringLiteral("*.zpl")});
    ASSERT_EQ(names.size(), 2);
    for (const QString& name : names) {
        QFile label(QDir(labels).filePath(name));
        ASSERT_TRUE(label.open(QIODevice::ReadOnly));
        const QByteArray text = label.readAll();
        EXPECT_TRUE(text.contains("^XA^XFR:2.ZPL^FS")) << name.toStdString() << text.toStdString();
        EXPECT_TRUE(text.contains("Hej")) << name.toStdString() << text.toStdString();
    }
}

TEST_F(WithPrinter, APrinterOutOfPaperKeepsItsJobUntilThePollFindsItReady) {
    ASSERT_EQ(sim.Command(QStringLiteral("fault NET paper on")), QStringLiteral("ok"));
    QProcess* server = Start();
    ASSERT_TRUE(server);
    ASSERT_TRUE(Print(QStringLiteral("waits")).startsWith("KEVRA\tOK"));
    // Ten job ticks: a printer in Error gets none of them.
    QDeadlineTimer settle(2000);
    WaitFor([&] { return settle.hasExpired(); }, 3000);
    EXPECT_EQ(QueuedJobs(), QStringList{QStringLiteral("waits")});
    EXPECT_TRUE(LabelTexts().isEmpty());

    // Only the next pass of the minute poll can find the paper back.
    ASSERT_EQ(sim.Command(QStringLiteral("fault NET paper off")), QStringLiteral("ok"));
    // One pass a minute plus 15 seconds of margin.
    ASSERT_TRUE(WaitFor([&] { return QueuedJobs().isEmpty(); }, 75000)) << "the poll never found the printer ready";
    const QStringList printed = LabelTexts();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("var-waits"))) << printed[0].toStdString();
    EXPECT_EQ(server->state(), QProcess::Running);
}

TEST_F(WithPrinter, ARestartPrintsTheJobsLeftInTheQueueInTheirOrder) {
    ASSERT_EQ(sim.Command(QStringLiteral("fault NET paper on")), QStringLiteral("ok"));
    QProcess* first = Start();
    ASSERT_TRUE(first);
    const QStringList names{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                            QStringLiteral("four")};
    // Each reply is awaited before the next request goes out, so the Ids in tbJob follow the order
    // of names.
    for (const QString& name : names) ASSERT_TRUE(Print(name).startsWith("KEVRA\tOK")) << name.toStdString();
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_EQ(QueuedJobs(), names);

    // The poll at start-up finds the printer ready, so the queue goes out
    // without waiting for the minute.
    ASSERT_EQ(sim.Command(QStringLiteral("fault NET paper off")), QStringLiteral("ok"));
    ASSERT_TRUE(Start());
    // The limit is well under a minute, so a queue that had to wait for the next pass of the poll
    // would fail here.
    ASSERT_TRUE(WaitFor([&] { return QueuedJobs().isEmpty(); }, 20000)) << QueuedJobs().join(' ').toStdString();
    const QStringList printed = LabelTexts();
    ASSERT_EQ(printed.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(printed[i].contains(QStringLiteral("var-") + names[i])) << i << printed[i].toStdString();
}

}  // namespace
