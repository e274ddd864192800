#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "platform/db/table_recordset.h"
#include "temp_database_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace db;

namespace {

// Statements are kept by the connection and used again; none of that may be
// seen: no lock kept between calls, no value left over from the last use, the
// schema of now and not of the first preparation.
class StatementReuseTest : public TempDatabaseTest {
protected:
    void SetUp() override { CreateDatabase(kJobTable); }
    QVariant maxId() {
        auto s = db->OpenSnapshot(QStringLiteral("SELECT MAX(Id) AS MaxId FROM tbJob "));
        return s->Field(QStringLiteral("MaxId"));
    }

};

TEST_F(StatementReuseTest, AReusedQueryHoldsNoLockAndSeesOtherWriters) {
    auto other = Database::Open(path);
    EXPECT_TRUE(maxId().isNull());
    // Another program writes between two runs of the same text: a statement
    // left stepped would hold a read lock and block this write, or show the
    // old maximum.
    sqlite3_busy_timeout(other->connection()->handle, 0);
    other->Execute(QStringLiteral("INSERT INTO tbJob (Id) VALUES (7)"));
    EXPECT_EQ(maxId().toLongLong(), 7);
    ASSERT_EQ(sqlite3_exec(other->connection()->handle, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    rs->AddNew();
    rs->SetField(QStringLiteral("Id"), 8);
    rs->Update();
    ASSERT_EQ(sqlite3_exec(other->connection()->handle, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(maxId().toLongLong(), 8);
}

TEST_F(StatementReuseTest, NoParameterOrFieldOfTheLastUseCarriesOver) {
    const QString insert = QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, ?2, ?3)");
    db->Execute(insert, {1, 10, QStringLiteral("one")});
    db->Execute(insert, {2});  // the others are unbound now, so null
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    // The same set of fields twice, then a smaller one: each add stores only its own.
    struct Add { int id; QVariant printer; QVariant job; };
    for (const Add& a : {Add{3, 30, QStringLiteral("three")}, Add{4, 40, QStringLiteral("four")},
                         Add{5, QVariant(), QVariant()}}) {
        rs->AddNew();
        rs->SetField(QStringLiteral("Id"), a.id);
        if (a.printer.isValid()) rs->SetField(QStringLiteral("PrinterId"), a.printer);
        if (a.job.isValid()) rs->SetField(QStringLiteral("Job"), a.job);
        rs->Update();
    }
    auto s = db->OpenSnapshot(QStringLiteral("SELECT Id, PrinterId, Job FROM tbJob ORDER BY Id"));
    QStringList rows;
    for (; !s->Eof(); s->MoveNext())
        rows << QStringLiteral("%1 %2 %3").arg(s->Field(QStringLiteral("Id")).toString(),
                                               s->Field(QStringLiteral("PrinterId")).isNull() ? QStringLiteral("-") : s->Field(QStringLiteral("PrinterId")).toString(),
                                               s->Field(QStringLiteral("Job")).isNull() ? QStringLiteral("-") : s->Field(QStringLiteral("Job")).toString());
    EXPECT_EQ(rows, QStringList({QStringLiteral("1 10 one"), QStringLiteral("2 - -"), QStringLiteral("3 30 three"),
                                 QStringLiteral("4 40 four"), QStringLiteral("5 - -")}));
}

TEST_F(StatementReuseTest, AQueryRunAgainAfterASchemaChangeHasTheNewColumns) {
    const QString all = QStringLiteral("SELECT * FROM tbJob");
    EXPECT_EQ(db->OpenSnapshot(all)->RecordCount(), 0);
    auto other = Database::Open(path);
    other->ExecuteScript(QStringLiteral("ALTER TABLE tbJob ADD COLUMN Copies INTEGER DEFAULT 3;"
                                        "INSERT INTO tbJob (Id) VALUES (1);"));
    auto s = db->OpenSnapshot(all);
    ASSERT_EQ(s->RecordCount(), 1);
    EXPECT_EQ(s->Field(QStringLiteral("Copies")).toLongLong(), 3);
}

TEST_F(StatementReuseTest, ClosingFinalisesTheKeptStatementsAndLaterUseFailsAsClosed) {
    EXPECT_TRUE(maxId().isNull());
    auto conn = db->connection();
    EXPECT_GT(conn->cachedCount(), 0);
    db->Close();
    EXPECT_EQ(conn->cachedCount(), 0);
    try {
        maxId();
        ADD_FAILURE() << "a closed database answered";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), int(DbErrorNumber::ObjectClosed));
    }
}

}  // namespace
