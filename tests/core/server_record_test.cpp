/*
 * Runs the functions that read and save the settings in tbServer, then checks return values, the
 * flags in ctx->g, the stored columns and the log. Test values are planted and read back through
 * OtherProgram(), so a save is judged by what reached the table. The functions report trouble as a
 * log line, with 0 returned or the flags left alone, and not as an exception. That is why several
 * tests finish by comparing LogLines(), where an empty list means that no failure was recorded.
 */
#include "core/helpers.h"
#include "core/server_record.h"
#include "database_fixture_support.h"

#include "platform/db/snapshot.h"

namespace {

class ServerRecordTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // The tests rely on an open database; a fatal failure here skips the body.
        ASSERT_TRUE(database->SrvOpenDatabases());
    }
    // There is no WHERE clause, so every record gets the value. The column name is pasted into the
    // statement because SQL parameters can stand only for values.
    void Set(const QString& field, const QVariant& value) {
        OtherProgram()->Execute(QStringLiteral("UPDATE tbServer SET %1 = ?1").arg(field), {value});
    }
    QVariant Stored(const QString& field, int id = 1) {
        // A new snapshot is opened for each call, so the value read includes saves made just
        // before.
        return OtherProgram()
            ->OpenSnapshot(QStringLiteral("SELECT * FROM tbServer WHERE Id = ?1"), {id})
            ->Field(field);
    }
    void Empty() { OtherProgram()->Execute(QStringLiteral("DELETE FROM tbServer")); }
};

TEST_F(ServerRecordTest, PortDefaultsTo20001WhenNullOrEmpty) {
    // The last case stores the port as text, and "2100" must come back as the number 2100.
    struct Case {
        QVariant stored;
        qint32 port;
    } cases[] = {{QVariant(), 20001}, {QString(), 20001}, {20005, 20005}, {QStringLiteral("2100"), 2100}};
    for (const Case& c : cases) {
        Set(QStringLiteral("Port"), c.stored);
        EXPECT_EQ(SrvGetServerPort(*database), c.port) << qPrintable(c.stored.toString());
    }
    EXPECT_EQ(LogLines(), QStringList());
}

TEST_F(ServerRecordTest, StartOptionsAreOnAboveZero) {
    // The stored number is reduced to 0 or 1: 2 becomes 1, while -1 and null become 0.
    struct Case {
        QVariant stored;
        qint32 flag;
    } cases[] = {{2, 1}, {1, 1}, {0, 0}, {-1, 0}, {QVariant(), 0}};
    for (const Case& c : cases) {
        Set(QStringLiteral("AutoStartService"), c.stored);
        Set(QStringLiteral("StartMinimized"), c.stored);
        // Starting from 7, a value no case expects, shows that the flags were really assigned,
        // also where the result is 0.
        ctx->g.gbAutoStartService = ctx->g.gbStartMinimized = 7;
        SrvInitServerSettings(*database);
        EXPECT_EQ(ctx->g.gbAutoStartService, c.flag) << qPrintable(c.stored.toString());
        EXPECT_EQ(ctx->g.gbStartMinimized, c.flag);
    }
}

TEST_F(ServerRecordTest, SavesGoToTheFirstRecordInKeyOrder) {
    // The existing record moves to key 5 before key 2 is inserted, so the first in key order is
    // the one added last. A save that followed insertion order would reach the wrong record.
    OtherProgram()->Execute(QStringLiteral("UPDATE tbServer SET Id = 5"));
    OtherProgram()->Execute(QStringLiteral("INSERT INTO tbServer (Id, Port) VALUES (2, 20002)"));
    SrvMainSaveSettings(*database, 1, 0);
    // Saving updates the running flags as well as the table.
    EXPECT_EQ(ctx->g.gbAutoStartService, 1);
    EXPECT_EQ(ctx->g.gbStartMinimized, 0);
    SrvMainSaveTCPSettings(*database, QStringLiteral("127.0.0.1"), 20010);
    EXPECT_EQ(Stored(QStringLiteral("AutoStartService"), 2).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("StartMinimized"), 2).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("IP"), 2).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Stored(QStringLiteral("Port"), 2).toInt(), 20010);
    // The host name is not passed in; the save fills it from the computer's own name.
    EXPECT_EQ(Stored(QStringLiteral("HostName"), 2).toString(), SysGetComputerName());
    // Record 5 kept its null IP, so the save touched one record and not the whole table.
    EXPECT_TRUE(Stored(QStringLiteral("IP"), 5).isNull());
    EXPECT_EQ(SrvGetServerPort(*database), 20010);
    EXPECT_EQ(LogLines(), QStringList());
}

TEST_F(ServerRecordTest, AnEmptyTableMakesEachFailWithItsLine) {
    Empty();
    // The saves below ask for 1, so flags that are still 0 at the end show that a failed save
    // leaves them unchanged.
    ctx->g.gbAutoStartService = ctx->g.gbStartMinimized = 0;
    EXPECT_EQ(SrvGetServerPort(*database), 0);
    SrvInitServerSettings(*database);
    SrvMainSaveSettings(*database, 1, 1);
    SrvMainSaveTCPSettings(*database, QStringLiteral("127.0.0.1"), 1);
    const QString e = QStringLiteral(" failed. Error: 3021 No current record.");
    // One line per call, in call order, each opening with the name of the function that failed.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("SrvGetServerPort") + e, QStringLiteral("SrvInitServerSettings") + e,
                                       QStringLiteral("SrvMainSaveSettings") + e,
                                       QStringLiteral("SrvMainSaveTCPSettings") + e}));
    EXPECT_EQ(ctx->g.gbAutoStartService, 0);
    EXPECT_EQ(ctx->g.gbStartMinimized, 0);
    // The failures go to the log alone; no message box may appear.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ServerRecordTest, WithoutAnOpenDatabaseTheyFailAndReturn) {
    database->SrvCloseDatabases();
    EXPECT_EQ(SrvGetServerPort(*database), 0);
    SrvMainSaveSettings(*database, 1, 1);
    EXPECT_EQ(ctx->g.gbAutoStartService, 0);
    // A closed database gives error 424, unlike the 3021 of an open but empty table, so the log
    // tells the two apart.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("SrvGetServerPort failed. Error: 424 Object required"),
                                       QStringLiteral("SrvMainSaveSettings failed. Error: 424 Object required")}));
}

}  // namespace
