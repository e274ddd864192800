#include "installed_program_support.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <csignal>

namespace {

// The installed program, which prints on the simulator through the real
// vendor library, killed at random moments while 32 clients send.
class Crash : public WithPrinter {
protected:
    // The job names of the label files from number first on, in print order.
    QStringList PrintedSince(int first) const {
        static const QRegularExpression variable(QStringLiteral("var-([^;]+);"));
        QStringList names;
        const QStringList texts = LabelTexts();
        for (int i = first; i < texts.size(); ++i) names << variable.match(texts[i]).captured(1);
        return names;
    }
    QString IntegrityCheck() {
        auto rows = db::Database::Open(QDir(program).filePath(QStringLiteral("kevra.mdb")))
                        ->OpenSnapshot(QStringLiteral("PRAGMA integrity_check"));
        QStringList lines;
        for (; !rows->Eof(); rows->MoveNext()) lines << rows->Field(QStringLiteral("integrity_check")).toString();
        return lines.join(QLatin1Char('\n'));
    }
};

// After every kill: each request answered OK is queued or printed, none is
// queued twice, a job is printed twice only when it was the one being
// printed at the kill, and the database is sound.
TEST_F(Crash, EveryAnsweredRequestSurvivesAKillAndOnlyThePrintAtTheKillRepeats) {
    // A print takes a while, so that many kills land in the middle of one.
    ASSERT_EQ(sim.Command(QStringLiteral("slow NET 60")), QStringLiteral("ok"));
    QSet<QString> answeredOk;
    QMap<QString, int> timesPrinted;
    int labelsSeen = 0;
    // The kills that came while a job's print was on its way, by job.
    QMap<QString, int> killsInPrint;
    int reprints = 0;
    auto* random = QRandomGenerator::global();
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess* server = Start();
        ASSERT_TRUE(server);
        std::vector<std::unique_ptr<LoadClient>> clients;
        for (int c = 0; c < 32; ++c)
            clients.push_back(
                std::make_unique<LoadClient>(port, QStringLiteral("r%1c%2n").arg(round).arg(c), answeredOk));
        RunEvents(int(random->bounded(200, 1200)));
        ::kill(pid_t(server->processId()), SIGKILL);
        ASSERT_TRUE(server->waitForFinished(5000));
        clients.clear();
        // A print that was on the wire still reaches the printer.
        RunEvents(200);

        ASSERT_EQ(IntegrityCheck(), QStringLiteral("ok"));
        const QStringList queued = QueuedJobs();
        const QSet<QString> queuedSet(queued.begin(), queued.end());
        ASSERT_EQ(queuedSet.size(), queued.size()) << "a request is stored twice";
        const QStringList printed = PrintedSince(labelsSeen);
        labelsSeen += int(printed.size());
        for (int i = 0; i < printed.size(); ++i) {
            const QString& name = printed[i];
            ASSERT_FALSE(name.isEmpty()) << "a label without its job's variable";
            const int times = ++timesPrinted[name];
            if (times > 1) ++reprints;
            ASSERT_LE(times, 1 + killsInPrint.value(name)) << name.toStdString() << " printed again without a kill";
            // Only the last print before the kill may still be queued: the job
            // leaves the queue when the printer has answered.
            if (queuedSet.contains(name)) {
                ASSERT_EQ(i, printed.size() - 1) << name.toStdString() << " printed but still queued";
                ++killsInPrint[name];
            }
        }
        QStringList lost;
        for (const QString& name : answeredOk)
            if (!queuedSet.contains(name) && !timesPrinted.contains(name)) lost << name;
        ASSERT_TRUE(lost.isEmpty()) << lost.size() << " answered OK but lost, e.g. " << lost.value(0).toStdString();
    }
    EXPECT_GT(answeredOk.size(), rounds * 32) << "the load did not reach the server";
    EXPECT_GE(labelsSeen, rounds / 2) << "the printer printed too little for the kills to land in prints";
    std::printf("%lld requests answered OK, %d labels, %d printed again after a kill\n",
                static_cast<long long>(answeredOk.size()), labelsSeen, reprints);
}

}  // namespace
