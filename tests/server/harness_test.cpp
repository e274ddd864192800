#include "harness.h"

#include "core/cp1252.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"
#include "tcp_client_support.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Print(int printer, const QString& ws, const QString& job) {
    return QStringList{"KEVRA", "1.00", "P", QString::number(printer), "1", "1", ws, "0", "", "", "", job}.join('\t');
}

QStringList RowTags(const ReportList& list) {
    QStringList tags;
    for (int p = 0; p < list.count(); ++p) tags.append(list.row(p).tag);
    return tags;
}

// A program folder made by the database tool with printers 1 and 2 (2 passive).
class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid() && settings.isValid());
        kevrasetup::InstallOptions install;
        install.programFolder = folder.path();
        install.settingsRoot = settings.path();
        install.iterations = 1000;
        kevrasetup::Install(install);
        Mdb()->Execute(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Passive) "
                                      "VALUES (1, 'Lager', 1, 2, 0), (2, 'Kontor', 1, 2, 1)"));
    }
    std::unique_ptr<db::Database> Mdb() { return db::Database::Open(folder.filePath(QStringLiteral("kevra.mdb"))); }

    std::unique_ptr<Harness> Start() {
        auto h = std::make_unique<Harness>(folder.path(), settings.path());
        EXPECT_TRUE(h->Open());
        EXPECT_TRUE(h->Listen(0, QHostAddress::LocalHost));
        return h;
    }

    QTemporaryDir folder, settings;
};

TEST_F(HarnessTest, StoredJobsComeBackInIdOrderAndStayDeletable) {
    auto harness = Start();
    EXPECT_TRUE(harness->printers.SrvPrinterIsPassive(2));
    EXPECT_EQ(harness->printers.gPrinterSlot[1].Status, PrinterStatus::Ready);
    {
        TestClient client(harness->listener.LocalPort());
        ASSERT_TRUE(client.connected());
        for (const char* ws : {"WS1", "WS2", "WS1"})
            EXPECT_EQ(client.request(ToCp1252(Print(1, ws, "a"))), QByteArray("KEVRA\tOK\t"));
        EXPECT_TRUE(client.request(ToCp1252(Print(2, "WS1", "a"))).endsWith("1003"));
    }
    harness.reset();

    // Another program of the suite queues jobs while the server is down, the
    // higher number first.
    Mdb()->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (9, 1, ?1)"),
                   {Print(1, "WS2", "late")});
    Mdb()->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (5, 1, ?1)"),
                   {Print(1, "WS1", "early")});

    harness = Start();
    const ReportList& queue = harness->lists.lvwJob;
    EXPECT_EQ(RowTags(queue), (QStringList{"1", "2", "3", "5", "9"}));
    EXPECT_EQ(queue.row(3).text, QStringLiteral("5 early"));
    EXPECT_EQ(harness->jobs.SrvJobFirstForPrinter(1), 1);

    // The rebuilt rows are the queue the configuration request works on.
    TestClient client(harness->listener.LocalPort());
    ASSERT_TRUE(client.connected());
    const QString deleteWs1 = QStringList{"KEVRA", "1.00", "C", "", "", "", "", "", "", "", "3", "ws1", "*"}.join('\t');
    EXPECT_EQ(client.request(ToCp1252(deleteWs1)), QByteArray("KEVRA\tOK\t"));
    EXPECT_EQ(RowTags(queue), (QStringList{"2", "9"}));
    EXPECT_EQ(client.request(ToCp1252(Print(1, "WS3", "b"))), QByteArray("KEVRA\tOK\t"));
    EXPECT_EQ(RowTags(queue), (QStringList{"2", "9", "10"}));
    auto ids = Mdb()->OpenSnapshot(QStringLiteral("SELECT group_concat(Id) AS ids FROM (SELECT Id FROM tbJob ORDER BY Id)"));
    EXPECT_EQ(ids->Field(QStringLiteral("ids")).toString(), QStringLiteral("2,9,10"));
}

// The harness program itself: ready line, a request served, SIGTERM ends it.
TEST_F(HarnessTest, TheProgramAnnouncesItsPortServesAndEndsOnSigterm) {
    QProcess harness;
    harness.start(qEnvironmentVariable("KEVRA_BIN_DIR") + QStringLiteral("/kevra_harness"),
                  {folder.path(), QStringLiteral("--settings-root"), settings.path(), QStringLiteral("--port"),
                   QStringLiteral("0"), QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(harness.waitForStarted(5000)) << harness.errorString().toStdString();
    ASSERT_TRUE(WaitFor([&] { return harness.canReadLine(); }, 20000));
    const QString line = QString::fromLatin1(harness.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QLatin1String("listening "))) << line.toStdString();
    const int port = line.mid(10).toInt();
    ASSERT_GT(port, 0);

    {
        TestClient client{quint16(port)};
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.request(ToCp1252(Print(1, "WS1", "a"))), QByteArray("KEVRA\tOK\t"));
    }
    auto server = Mdb()->OpenSnapshot(QStringLiteral("SELECT Port FROM tbServer"));
    EXPECT_EQ(server->Field(QStringLiteral("Port")).toInt(), port);

    harness.terminate();
    ASSERT_TRUE(harness.waitForFinished(10000));
    EXPECT_EQ(harness.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.exitCode(), 0);
    auto jobs = Mdb()->OpenSnapshot(QStringLiteral("SELECT count(*) AS n FROM tbJob"));
    EXPECT_EQ(jobs->Field(QStringLiteral("n")).toInt(), 1);
}

}  // namespace
