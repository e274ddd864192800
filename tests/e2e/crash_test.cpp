#include "core/cp1252.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "support/program_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One client that sends print requests one after the other, each with a
// name of its own, and keeps the names that were answered OK.
class LoadClient {
public:
    LoadClient(quint16 port, const QString& prefix, QSet<QString>& answeredOk)
        : prefix_(prefix), answeredOk_(answeredOk) {
        QObject::connect(&socket_, &QTcpSocket::connected, [this] { SendNext(); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            reply_ += socket_.readAll();
            if (!reply_.endsWith('\t')) return;
            if (reply_.startsWith("KEVRA\tOK\t")) answeredOk_.insert(current_);
            reply_.clear();
            SendNext();
        });
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

private:
    void SendNext() {
        current_ = prefix_ + QString::number(++sequence_);
        socket_.write(ToCp1252(QStringLiteral("KEVRA\t1.00\tP\t1\t1\t1\tWS\t0\t\t\tanna\t") + current_ + '\t'));
    }

    QTcpSocket socket_;
    QString prefix_;
    QSet<QString>& answeredOk_;
    QString current_;
    QByteArray reply_;
    int sequence_ = 0;
};

void RunEvents(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The headless server killed at random moments while 32 clients send: after
// every restart each request that was answered OK is queued exactly once.
TEST(Crash, EveryAnsweredRequestSurvivesAKillAndNoneIsStoredTwice) {
    QTemporaryDir dir;
    const QString programFolder = dir.filePath(QStringLiteral("program"));
    const QString settingsRoot = dir.filePath(QStringLiteral("settings"));
    InstallProgramFolder(programFolder, settingsRoot);
    const QString mdb = dir.filePath(QStringLiteral("program/kevra.mdb"));
    db::Database::Open(mdb)->Execute(
        QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed) VALUES (1, 'A', 1, 2)"));

    QSet<QString> answeredOk;
    auto* random = QRandomGenerator::global();
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess server;
        server.setProgram(qEnvironmentVariable("KEVRA_BIN_DIR") + QStringLiteral("/kevra_harness"));
        server.setArguments({programFolder, QStringLiteral("--settings-root"), settingsRoot,
                             QStringLiteral("--port"), QStringLiteral("0")});
        server.start();
        ASSERT_TRUE(server.waitForStarted(5000));
        QDeadlineTimer up(60000);
        while (!server.canReadLine() && server.state() == QProcess::Running && !up.hasExpired())
            server.waitForReadyRead(100);
        const QString line = QString::fromLatin1(server.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("listening "))) << server.readAllStandardError().toStdString();
        const quint16 port = quint16(line.section(QLatin1Char(' '), 1).toUInt());

        std::vector<std::unique_ptr<LoadClient>> clients;
        for (int c = 0; c < 32; ++c)
            clients.push_back(std::make_unique<LoadClient>(
                port, QStringLiteral("r%1c%2n").arg(round).arg(c), answeredOk));
        RunEvents(int(random->bounded(50, 400)));
        ::kill(pid_t(server.processId()), SIGKILL);
        ASSERT_TRUE(server.waitForFinished(5000));
        clients.clear();
    }

    // A last start takes the files as the kills left them (maintenance included).
    QProcess server;
    server.start(qEnvironmentVariable("KEVRA_BIN_DIR") + QStringLiteral("/kevra_harness"),
                 {programFolder, QStringLiteral("--settings-root"), settingsRoot,
                  QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForReadyRead(60000));
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));

    QStringList stored;
    auto rows = db::Database::Open(mdb)->OpenSnapshot(QStringLiteral("SELECT Job FROM tbJob"));
    for (; !rows->Eof(); rows->MoveNext()) stored << rows->Field(QStringLiteral("Job")).toString().section('\t', 11, 11);
    const QSet<QString> storedSet(stored.begin(), stored.end());
    EXPECT_EQ(storedSet.size(), stored.size()) << "a request is stored twice";
    EXPECT_GT(answeredOk.size(), rounds) << "the load did not reach the server";
    QStringList lost;
    for (const QString& name : answeredOk)
        if (!storedSet.contains(name)) lost << name;
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " answered OK but lost, e.g. " << lost.value(0).toStdString();
}

}  // namespace
