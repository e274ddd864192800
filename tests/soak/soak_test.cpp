#include "installed_program_support.h"

#include <QMap>
#include <QSet>
#include <csignal>
#include <cstdio>

namespace {

// Together the clients send fewer requests than the printer prints, so that
// the queue drains between the troubles.
constexpr int kPauseMs = 300;

class Soak : public WithPrinter {
protected:
    void SetUp() override {
        WithPrinter::SetUp();
        // Add-in frames are stored unchecked: the way a job that can never
        // print gets into the queue.
        QFile machine(dir.filePath(QStringLiteral("settings/machine/Dralo/Kevra.ini")));
        ASSERT_TRUE(machine.open(QIODevice::Append));
        machine.write("\n[SOFTWARE\\Dralo\\Kevra\\QelServer]\ndwAddinScala=dword:00000001\n");
    }
    // The job names of the labels printed, in print order.
    QStringList Printed() const {
        static const QRegularExpression variable(QStringLiteral("var-([^;]+);"));
        QStringList names;
        for (const QString& text : LabelTexts()) names << variable.match(text).captured(1);
        return names;
    }
};

// Printers that lose their layouts, a job that can never print, a database
// that another program holds locked and a SIGTERM while a label prints, all
// while clients send: at the end every job answered OK has printed exactly
// once, the job that can never print is set aside, and nothing printed twice.
TEST_F(Soak, EveryAcceptedJobPrintsOnceOrIsSetAsideWhilePrintersAndTheDatabaseMisbehave) {
    ASSERT_EQ(sim.Command(QStringLiteral("slow NET 5")), QStringLiteral("ok"));
    QProcess* server = Start();
    ASSERT_TRUE(server);
    QSet<QString> answeredOk;
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int c = 0; c < 3; ++c)
        clients.push_back(std::make_unique<LoadClient>(port, QStringLiteral("c%1n").arg(c), answeredOk, kPauseMs));
    int forgets = 0;
    auto forget = [&] {
        ASSERT_EQ(sim.Command(QStringLiteral("forget NET")), QStringLiteral("ok"));
        ++forgets;
    };

    RunEvents(3000);
    {
        // A frame whose operation is not "P": stored, never printable.
        QTcpSocket frame;
        frame.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(frame.waitForConnected(5000));
        frame.write("{STARTKEVRA\t1.00\tp\t1\t2\t1\tWS\t0\t\t\tanna\tnever\tvar-never;{ENDKEVRA}x");
        RunEvents(500);
    }
    RunEvents(5000);
    // The printer is switched off and on: its layout is stored again before
    // the next label, and printing goes on.
    forget();
    RunEvents(25000);
    {
        // Another program holds the write lock longer than the server waits
        // for it: requests are refused as not stored, printed jobs stay
        // stored until a later try deletes them. A slow printer keeps a
        // backlog, so that labels print while the lock is held.
        ASSERT_EQ(sim.Command(QStringLiteral("slow NET 400")), QStringLiteral("ok"));
        RunEvents(3000);
        auto other = db::Database::Open(QDir(program).filePath(QStringLiteral("kevra.mdb")));
        other->Execute(QStringLiteral("BEGIN IMMEDIATE"));
        RunEvents(12000);
        other->Execute(QStringLiteral("COMMIT"));
        ASSERT_EQ(sim.Command(QStringLiteral("slow NET 5")), QStringLiteral("ok"));
    }
    RunEvents(4000);
    // A quit signal while a label prints: the printer answers late.
    ASSERT_EQ(sim.Command(QStringLiteral("slow NET 400")), QStringLiteral("ok"));
    RunEvents(1000);
    ::kill(pid_t(server->processId()), SIGTERM);
    ASSERT_TRUE(server->waitForFinished(20000));
    EXPECT_EQ(server->exitCode(), 0);
    ASSERT_EQ(sim.Command(QStringLiteral("slow NET 5")), QStringLiteral("ok"));
    forget();  // and switched off and on while the server was down
    server = Start();
    ASSERT_TRUE(server);
    RunEvents(10000);
    for (auto& client : clients) client->Stop();

    // The queue drains, up to its one job that can never print; a printer
    // that failed a print is found ready by the next poll, once a minute.
    const bool drained = WaitFor([&] { return QueuedJobs() == QStringList{QStringLiteral("never")}; }, 150000);
    RunEvents(500);
    const QStringList printed = Printed();
    QMap<QString, int> times;
    for (const QString& name : printed) ++times[name];
    int twice = 0;
    for (auto it = times.cbegin(); it != times.cend(); ++it) twice += it.value() > 1 ? 1 : 0;
    int lost = 0;
    for (const QString& name : answeredOk) lost += times.contains(name) ? 0 : 1;
    const qsizetype setAside = QueuedJobs().size();
    std::printf("soak: %lld accepted, %lld printed, %lld set aside, %d printed twice, %d lost, %d forgets\n",
                static_cast<long long>(answeredOk.size()), static_cast<long long>(printed.size()),
                static_cast<long long>(setAside), twice, lost, forgets);
    EXPECT_TRUE(drained) << QueuedJobs().size() << " still queued";
    int failedPrints = 0;
    for (const QString& name : QDir(program).entryList({QStringLiteral("QelPrinter*.log")})) {
        QFile file(QDir(program).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            failedPrints += int(QString::fromLatin1(file.readAll()).count(QStringLiteral("Result = ERR")));
    }
    std::printf("soak: %d failed prints\n", failedPrints);
    if (lost > 0 || !drained) {
        QStringList trouble;
        for (const QString& line : Log())
            if (!line.contains(QLatin1String("Network traffic"))) trouble << line;
        for (const QString& name : QDir(program).entryList({QStringLiteral("QelPrinter*.log")})) {
            QFile file(QDir(program).filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
                QStringList failed = lines.filter(QStringLiteral("Result = ERR"));
                trouble << QStringLiteral("component: %1 lines, %2 failed").arg(lines.size()).arg(failed.size());
                trouble += failed.mid(std::max<qsizetype>(0, failed.size() - 10));
            }
        }
        ADD_FAILURE() << "the logs' last lines:\n"
                      << trouble.mid(std::max<qsizetype>(0, trouble.size() - 60)).join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_GT(answeredOk.size(), 300);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_FALSE(times.contains(QStringLiteral("never")));
    EXPECT_EQ(failedPrints, 0) << "a power cycle, a lock or a quit made a print fail";
    EXPECT_EQ(printed.size(), answeredOk.size());
    EXPECT_FALSE(Log().filter(QStringLiteral("Job set aside.")).isEmpty());
    // The lock was felt: a printed job's record was deleted on a later try.
    EXPECT_FALSE(Log().filter(QStringLiteral("deleted on a later try.")).isEmpty());
}

}  // namespace
