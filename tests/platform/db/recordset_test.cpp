/*
 * Exercises table recordsets, snapshots, scripts and transactions against a temporary SQLite file.
 * A table recordset reads live records in key order through a movable position, while a snapshot
 * is a fixed copy taken when it is opened. Records change through AddNew or Edit, then SetField,
 * then Update, and failures surface as DbError numbers that errorOf makes comparable. Some tests
 * open a second connection to the same path, to act as another program or to see what one would
 * see.
 */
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

// Gives a test the job table and two template tables. Id and Name occur in both template tables,
// so a join of them needs qualified field names.
class RecordsetTest : public TempDatabaseTest {
protected:
    void SetUp() override {
        CreateDatabase(kJobTable + QStringLiteral(
            "CREATE TABLE tbTemplate (Id INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY, TemplateTypeId INTEGER, Name TEXT);"
            "CREATE TABLE tbTemplateType (Id INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT);"));
    }
    // Key 2 gets PrinterId 20 and the text "job 2". Rows go in as listed, so a test can store keys
    // out of order.
    void addJobs(std::initializer_list<int> ids) {
        for (int id : ids)
            db->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, ?2, ?3)"),
                        {id, id * 10, QStringLiteral("job %1").arg(id)});
    }
    // The keys visited from the first record to EOF.
    static QList<qint64> walk(TableRecordset& rs) {
        QList<qint64> ids;
        // Uses the caller's own position: afterwards the recordset stands at EOF, where a further
        // MoveNext raises NoCurrentRecord.
        rs.MoveFirst();
        while (!rs.Eof()) {
            ids.append(rs.Field(QStringLiteral("Id")).toLongLong());
            rs.MoveNext();
        }
        return ids;
    }
    // Gives 0 when f raises nothing, so a comparison with an error number also fails if the error
    // never comes. Exceptions other than DbError pass through to the test framework.
    template <typename F>
    static int errorOf(F f) {
        try {
            f();
        } catch (const DbError& e) {
            return e.number();
        }
        return 0;
    }

};

TEST_F(RecordsetTest, EmptyTableIsAtBofAndEofAndHasNoCurrentRecord) {
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    rs->MoveLast();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(errorOf([&] { rs->Field(QStringLiteral("Id")); }), DbErrorNumber::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->Bookmark(); }), DbErrorNumber::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->Edit(); }), DbErrorNumber::NoCurrentRecord);
}

TEST_F(RecordsetTest, MovesInKeyOrderAndSeeksOnTheKey) {
    addJobs({7, 2, 5});
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    rs->SetIndex(QStringLiteral("PrimaryKey"));
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 2);  // opened on the first record
    EXPECT_EQ(walk(*rs), (QList<qint64>{2, 5, 7}));
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), DbErrorNumber::NoCurrentRecord);
    rs->MoveLast();
    rs->MovePrevious();
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 5);

    rs->Seek(QStringLiteral("="), 7);
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Field(QStringLiteral("job")).toString(), QStringLiteral("job 7"));  // names ignore case
    // A missed Seek drops the current record, unlike a missed FindFirst on a snapshot, which stays
    // where it was.
    rs->Seek(QStringLiteral("="), 3);
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(errorOf([&] { rs->Field(QStringLiteral("Id")); }), DbErrorNumber::NoCurrentRecord);
}

TEST_F(RecordsetTest, AddEditDeleteAreStoredAndKeepThePosition) {
    addJobs({1, 2, 3});
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    rs->Seek(QStringLiteral("="), 2);

    rs->AddNew();
    rs->SetField(QStringLiteral("Id"), 9);
    rs->SetField(QStringLiteral("Job"), QStringLiteral("nine"));
    rs->Update();
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 2);  // the record that was current stays
    EXPECT_EQ(rs->LastModified().toInt(), 9);

    rs->Edit();
    rs->SetField(QStringLiteral("PrinterId"), QVariant());
    rs->SetField(QStringLiteral("Job"), QStringLiteral("two"));
    rs->Update();
    EXPECT_TRUE(rs->Field(QStringLiteral("PrinterId")).isNull());

    // The position outlives the record: until the next move, reading a field raises RecordDeleted
    // rather than NoCurrentRecord.
    rs->Delete();
    EXPECT_EQ(errorOf([&] { rs->Field(QStringLiteral("Id")); }), DbErrorNumber::RecordDeleted);
    rs->MoveNext();  // goes on from where the deleted record was
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 3);

    auto other = db->OpenSnapshot(QStringLiteral("SELECT Id, PrinterId, Job FROM tbJob ORDER BY Id"));
    // Of keys 1, 2 and 3, key 2 is gone and 9 was added, leaving 1, 3 and 9. Record 9 never had
    // its PrinterId set, so that field reads as null.
    ASSERT_EQ(other->RecordCount(), 3);
    other->MoveLast();
    EXPECT_EQ(other->Field(QStringLiteral("Job")).toString(), QStringLiteral("nine"));
    EXPECT_TRUE(other->Field(QStringLiteral("PrinterId")).isNull());

    // An add without a key takes the next one the engine gives.
    rs->AddNew();
    rs->SetField(QStringLiteral("Job"), QStringLiteral("auto"));
    rs->Update();
    EXPECT_EQ(rs->LastModified().toInt(), 10);
}

TEST_F(RecordsetTest, BookmarkReturnReadsChangesOfAnotherConnection) {
    addJobs({1, 2});
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    rs->Seek(QStringLiteral("="), 2);
    QVariant mark = rs->Bookmark();
    auto second = Database::Open(path);
    second->Execute(QStringLiteral("UPDATE tbJob SET Job = 'changed' WHERE Id = 2"));
    second->Execute(QStringLiteral("INSERT INTO tbJob (Id) VALUES (3)"));
    // The recordset was opened before key 3 existed, yet finds it, because moves read the live
    // table.
    rs->MoveLast();
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 3);
    // Returning to a bookmark reads the record afresh, so the new text appears; once the record is
    // deleted, the same bookmark raises RecordDeleted.
    rs->SetBookmark(mark);
    EXPECT_EQ(rs->Field(QStringLiteral("Job")).toString(), QStringLiteral("changed"));
    second->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 2"));
    EXPECT_EQ(errorOf([&] { rs->SetBookmark(mark); }), DbErrorNumber::RecordDeleted);
}

TEST_F(RecordsetTest, MisuseGivesItsOwnErrorNumber) {
    addJobs({1});
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    EXPECT_EQ(errorOf([&] { db->OpenTable(QStringLiteral("tbNone")); }), DbErrorNumber::TableNotFound);
    EXPECT_EQ(errorOf([&] { rs->SetIndex(QStringLiteral("ByName")); }), DbErrorNumber::NotAnIndex);
    EXPECT_EQ(errorOf([&] { rs->Seek(QStringLiteral(">"), 1); }), DbErrorNumber::BadComparison);
    EXPECT_EQ(errorOf([&] { rs->Field(QStringLiteral("Nope")); }), DbErrorNumber::ItemNotFound);
    EXPECT_EQ(errorOf([&] { rs->SetField(QStringLiteral("Job"), 1); }), DbErrorNumber::UpdateWithoutEdit);
    EXPECT_EQ(errorOf([&] { rs->Update(); }), DbErrorNumber::UpdateWithoutEdit);
    rs->AddNew();
    rs->SetField(QStringLiteral("Id"), 1);
    // SetField accepts the duplicate key, and Update reports it. The number is SQLite's own
    // extended code, so number() carries engine codes as well as DbErrorNumber values.
    EXPECT_EQ(errorOf([&] { rs->Update(); }), SQLITE_CONSTRAINT_PRIMARYKEY);
    // Comes last, since closing the database also closes the recordset opened from it: the object
    // still exists, but moving it raises ObjectClosed.
    db->Close();
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), DbErrorNumber::ObjectClosed);
    EXPECT_FALSE(rs->IsOpen());
}

// A script stops at its first failing statement: nothing it did before stays,
// and the connection takes the next work as if the script had never run.
TEST_F(RecordsetTest, AScriptThatFailsPartWayLeavesNothingAndTheConnectionGoesOn) {
    // Job 1 makes the script's third statement collide. By then row 2 and tbExtra have been made,
    // so both have to be undone, and the statement for row 3 is not reached.
    addJobs({1});
    EXPECT_NE(errorOf([&] {
                  db->ExecuteScript(QStringLiteral(
                      "INSERT INTO tbJob (Id, PrinterId, Job) VALUES (2, 1, 'two');"
                      "CREATE TABLE tbExtra (Id INTEGER);"
                      "INSERT INTO tbJob (Id, PrinterId, Job) VALUES (1, 1, 'again');"
                      "INSERT INTO tbJob (Id, PrinterId, Job) VALUES (3, 1, 'three');"));
              }),
              0);
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    EXPECT_EQ(walk(*rs), QList<qint64>{1});
    EXPECT_EQ(errorOf([&] { db->OpenTable(QStringLiteral("tbExtra")); }), DbErrorNumber::TableNotFound);

    db->ExecuteScript(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (4, 1, 'four');"));
    EXPECT_EQ(db->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (5, 1, 'five')")), 1);
    EXPECT_EQ(walk(*rs), (QList<qint64>{1, 4, 5}));
    // Stored, and no transaction is left open that would hold them back.
    EXPECT_EQ(Database::Open(path)->QueryValue(QStringLiteral("SELECT COUNT(*) FROM tbJob")).toInt(), 3);
}

// A table recordset must not read the whole table to position or update:
// count the engine's virtual-machine steps of each operation on a big table.
TEST_F(RecordsetTest, PositioningAndUpdatesDoNotScanTheTable) {
    db->ExecuteScript(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
        "INSERT INTO tbJob (Id, PrinterId, Job) SELECT i, 1, 'x' FROM n;"));
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    int steps = 0;
    // With an interval of 1 the handler is called about once per virtual-machine instruction. It
    // must return 0, as any other value interrupts the running statement.
    sqlite3_progress_handler(db->connection()->handle, 1,
                             [](void* n) { ++*static_cast<int*>(n); return 0; }, &steps);
    auto cost = [&](auto f) {
        steps = 0;
        f();
        return steps;
    };
    const int limit = 2000;  // a scan of 50,000 rows costs hundreds of thousands
    EXPECT_LT(cost([&] { rs->Seek(QStringLiteral("="), 40000); }), limit);
    EXPECT_LT(cost([&] { rs->MoveNext(); }), limit);
    EXPECT_LT(cost([&] { rs->MoveLast(); }), limit);
    EXPECT_LT(cost([&] { rs->MoveFirst(); }), limit);
    EXPECT_LT(cost([&] { EXPECT_FALSE(rs->Eof()); }), limit);
    EXPECT_LT(cost([&] { rs->Edit(); rs->SetField(QStringLiteral("Job"), QStringLiteral("y")); rs->Update(); }), limit);
    EXPECT_LT(cost([&] { rs->Delete(); }), limit);
    // The order counts: MoveFirst put the position on key 1, Edit and Delete act on that record,
    // and this add can then reuse the key.
    EXPECT_LT(cost([&] { rs->AddNew(); rs->SetField(QStringLiteral("Id"), 1); rs->Update(); }), limit);
    // The handler holds the address of the local steps, and the connection outlives this function,
    // so it must be removed before returning.
    sqlite3_progress_handler(db->connection()->handle, 0, nullptr, nullptr);
}

TEST_F(RecordsetTest, SnapshotIsAStaticCopyWithQualifiedJoinFields) {
    db->ExecuteScript(QStringLiteral(
        "INSERT INTO tbTemplateType VALUES (1, 'Standard'), (2, 'Pall');"
        "INSERT INTO tbTemplate VALUES (10, 2, 'A'), (11, 1, 'B');"));
    const QString join = QStringLiteral(
        "SELECT * FROM tbTemplate INNER JOIN tbTemplateType ON tbTemplate.TemplateTypeId = tbTemplateType.Id");
    auto view = db->OpenSnapshot(join);
    db->Execute(QStringLiteral("INSERT INTO tbTemplate VALUES (12, 1, 'C')"));
    EXPECT_EQ(view->RecordCount(), 2);

    // Template 11 has type 1, so its joined record carries Standard; template 10 would give Pall.
    view->FindFirst(QStringLiteral("tbTemplate.Id = 11"));
    ASSERT_FALSE(view->NoMatch());
    EXPECT_EQ(view->Field(QStringLiteral("tbTemplateType.Id")).toInt(), 1);
    EXPECT_EQ(view->Field(QStringLiteral("tbTemplateType.Name")).toString(), QStringLiteral("Standard"));
    EXPECT_EQ(view->Field(QStringLiteral("tbTemplate.Name")).toString(), QStringLiteral("B"));
    QVariant mark = view->Bookmark();

    view->FindFirst(QStringLiteral("tbTemplate.Id = 12"));  // added after the copy was taken
    EXPECT_TRUE(view->NoMatch());
    EXPECT_EQ(view->Bookmark(), mark);  // a miss leaves the position
    EXPECT_EQ(errorOf([&] { view->FindFirst(QStringLiteral("Id > 3")); }), DbErrorNumber::BadCriteria);

    EXPECT_EQ(db->OpenSnapshot(join)->RecordCount(), 3);

    auto empty = db->OpenSnapshot(QStringLiteral("SELECT * FROM tbJob WHERE Id = ?1"), {5});
    EXPECT_TRUE(empty->Eof());
    EXPECT_TRUE(empty->Bof());
    EXPECT_EQ(errorOf([&] { empty->Field(QStringLiteral("Id")); }), DbErrorNumber::NoCurrentRecord);
}

TEST_F(RecordsetTest, OpeningAFileThatIsNoDatabaseOrIsMissingFails) {
    QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // SQLite does not check a file's content when it merely opens it, so Database::Open must read
    // from it to report SQLITE_NOTADB here.
    f.write(QByteArray(8192, 'x'));
    f.close();
    EXPECT_EQ(errorOf([&] { Database::Open(junk); }), SQLITE_NOTADB);
    EXPECT_EQ(errorOf([&] { Database::Open(dir.filePath(QStringLiteral("none.mdb"))); }),
              DbErrorNumber::FileNotFound);
    // A failed open must not leave a new file behind, as SQLite would when asked to create missing
    // ones.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.mdb"))));
}

}  // namespace

// A walk inside a read transaction sees the table as its first read found
// it, while another program stores a job; afterwards the job is seen, and
// the connection writes again.
TEST_F(RecordsetTest, AReadTransactionSeesOneStateOfTheFileAndEndsWithItsScope) {
    addJobs({1, 2});
    auto rs = db->OpenTable(QStringLiteral("tbJob"));
    auto other = Database::Open(path);
    {
        ReadTransaction reading(*db);
        // In SQLite a deferred transaction fixes its view at the first read, not at its start.
        // Without this move before the insert, the walk could see job 3.
        rs->MoveFirst();
        // Storing while the reader is open needs write-ahead logging; under a rollback journal the
        // reader's lock would keep this commit out.
        other->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (3, 30, 'late')"));
        EXPECT_EQ(walk(*rs), (QList<qint64>{1, 2}));
    }
    EXPECT_EQ(walk(*rs), (QList<qint64>{1, 2, 3}));
    // The read transaction has to be over by now: in write-ahead mode a connection whose view is
    // older than the last commit cannot go on to write.
    WriteTransaction write(*db);
    db->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 3"));
    write.Commit();
    EXPECT_EQ(walk(*rs), (QList<qint64>{1, 2}));
}
