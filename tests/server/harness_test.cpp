/*
 * Runs the headless server binary as a child process on a temporary program folder and talks to it
 * over TCP. Start launches the server and returns the port it prints, the tests send requests to
 * that port, and Stop ends the process so that the database file can be read from outside. The
 * folder outlives a Stop, so a second Start works on what the first run stored. The last test
 * floods the server from eight threads and samples its resident memory from outside.
 */
#include "core/cp1252.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "support/program_folder.h"
#include "tcp_client_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {

// The headless server as a process of its own on a program folder made by
// the database tool.
class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProgramFolder(dir.filePath(QStringLiteral("program")), dir.filePath(QStringLiteral("settings")));
        // The jobs from Print name printer 1, so its row is stored before any server opens the
        // file.
        File()->Execute(QStringLiteral(
            "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed) VALUES (1, 'Lager', 1, 2)"));
    }
    // Ends the server also when an ASSERT left the test early; after an explicit Stop it does
    // nothing.
    void TearDown() override { Stop(); }

    std::unique_ptr<db::Database> File() {
        return db::Database::Open(dir.filePath(QStringLiteral("program/kevra.mdb")));
    }

    // Returns the port from the first output line: "listening 40123" gives 40123. Port 0 lets the
    // system pick a free one, so it has to be read back. A line without a number gives 0.
    quint16 Start() {
        process = std::make_unique<QProcess>();
        process->setProgram(qEnvironmentVariable("KEVRA_BIN_DIR") + QStringLiteral("/kevra_harness"));
        process->setArguments({dir.filePath(QStringLiteral("program")), QStringLiteral("--settings-root"),
                               dir.filePath(QStringLiteral("settings")), QStringLiteral("--port"),
                               QStringLiteral("0")});
        process->start();
        EXPECT_TRUE(process->waitForStarted(5000));
        // The second condition ends the wait at once when the server dies during startup, instead
        // of after 60 seconds.
        EXPECT_TRUE(WaitFor([&] { return process->canReadLine() || process->state() == QProcess::NotRunning; }, 60000));
        const QString line = QString::fromLatin1(process->readLine()).trimmed();
        EXPECT_TRUE(line.startsWith(QStringLiteral("listening "))) << line.toStdString()
                                                                     << process->readAllStandardError().toStdString();
        return quint16(line.section(QLatin1Char(' '), 1).toUInt());
    }
    void Stop() {
        // The pointer is null until the first Start.
        if (!process || process->state() == QProcess::NotRunning) return;
        process->terminate();
        EXPECT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    // Gives "Id:workstation" for each row; the workstation is field 6 of the job text counted from
    // 0, where Print puts it.
    QStringList StoredJobs() {
        auto rows = File()->OpenSnapshot(QStringLiteral("SELECT Id, Job FROM tbJob ORDER BY Id"));
        QStringList jobs;
        for (; !rows->Eof(); rows->MoveNext())
            jobs << rows->Field(QStringLiteral("Id")).toString() + QLatin1Char(':') +
                        rows->Field(QStringLiteral("Job")).toString().section(QLatin1Char('\t'), 6, 6);
        return jobs;
    }

    static QByteArray Print(const char* ws) {
        return QByteArray("KEVRA\t1.00\tP\t1\t1\t1\t") + ws + "\t0\t\t\tanna\tjob\t\r\n";
    }

    // Declared before the process, so it is destroyed after it.
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process;
};

TEST_F(HarnessTest, TheQueueIsRebuiltFromTheDatabaseAfterARestart) {
    {
        TestClient client(Start());
        ASSERT_TRUE(client.connected());
        for (const char* ws : {"WS1", "WS2", "WS1"}) EXPECT_EQ(client.request(Print(ws)), "KEVRA\tOK\t");
    }
    Stop();
    EXPECT_EQ(StoredJobs(), (QStringList{"1:WS1", "2:WS2", "3:WS1"}));

    // The rebuilt list is what the configuration request deletes from, and
    // a new job is numbered after the stored ones.
    TestClient client(Start());
    ASSERT_TRUE(client.connected());
    // Written in lower case, ws1 still has to remove jobs 1 and 3 of WS1. The highest Id left is
    // then 2, so the WS3 job becomes 3.
    EXPECT_EQ(client.request("KEVRA\t1.00\tC\t\t\t\t\t\t\t\t3\tws1\t*"), "KEVRA\tOK\t");
    EXPECT_EQ(client.request(Print("WS3")), "KEVRA\tOK\t");
    Stop();
    EXPECT_EQ(StoredJobs(), (QStringList{"2:WS2", "3:WS3"}));
}

// VmRSS of a process, in bytes.
qint64 ResidentBytesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line "VmRSS: 5120 kB" gives 5120 * 1024 = 5242880.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

TEST_F(HarnessTest, ClientsThatStreamWithoutPauseAreHeldToABoundedMemory) {
    const quint16 port = Start();
    const qint64 pid = process->processId();
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            const int fd = ConnectRaw(port);
            const std::string chunk(64 * 1024, 'y');
            if (fd < 0) ++failed;
            // The flag is looked at between chunks; a failed write also ends the loop.
            while (fd >= 0 && !stop && WriteAll(fd, chunk.data(), chunk.size())) {
            }
            if (fd >= 0) ::close(fd);
        });
    const qint64 before = ResidentBytesOf(pid);
    qint64 peak = before;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4); std::chrono::steady_clock::now() < end;) {
        peak = std::max(peak, ResidentBytesOf(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Set before the joins, because the writers otherwise go on for as long as their writes
    // succeed.
    stop = true;
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(failed, 0);
#ifndef __SANITIZE_ADDRESS__
    // A read buffer and a reply of each connection at the most.
    EXPECT_LT(peak - before, qint64(48) << 20) << "resident memory grew by " << (peak - before) << " bytes";
#endif
    // After the flood the same process must still accept a client and store its job.
    TestClient client(port);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.request(Print("WS1")), "KEVRA\tOK\t");
}

}  // namespace
