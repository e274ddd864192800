/*
 * Tests the exclusive hold on a database file from both sides: Acquire gives up when another
 * process has the lock, and other connections are shut out while the lock object lives. The
 * maintenance path of backup, compaction and copy-back runs through that one locked connection.
 * Results are read back through new connections, so the lock's scope has to end first.
 */
#include "platform/db/database.h"
#include "platform/db/exclusive_lock.h"
#include "platform/db/snapshot.h"
#include "support/sqlite_lock_holder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace db;

namespace {

class ExclusiveLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("kevra.mdb"));
        OpenOptions create;
        create.create = true;
        auto db = Database::Open(path, create);
        db->ExecuteScript(QStringLiteral(
            "CREATE TABLE tbJob (Id INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY, Job TEXT);"
            "INSERT INTO tbJob VALUES (1, 'one'), (2, 'two'), (3, 'three');"));
    }
    // Opens a connection of its own, so on the locked file it works only after the ExclusiveLock
    // is gone.
    static QStringList jobs(const QString& file) {
        auto db = Database::Open(file);
        auto s = db->OpenSnapshot(QStringLiteral("SELECT Job FROM tbJob ORDER BY Id"));
        QStringList out;
        for (; !s->Eof(); s->MoveNext())
            out.append(s->Field(QStringLiteral("Job")).toString());
        return out;
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(ExclusiveLockTest, ALockHeldByAnotherProcessMakesAcquireFailWithinTheTimeout) {
    // An IMMEDIATE transaction in SQLite still lets others read, so a check by reading alone would
    // miss it; Acquire must fail against both kinds.
    for (const char* kind : {"IMMEDIATE", "EXCLUSIVE"}) {
        SqliteLockHolder other(path, kind);
        ASSERT_TRUE(other.held()) << kind;
        QElapsedTimer t;
        t.start();
        // Stays 0 if nothing is thrown, so a lock wrongly granted fails the comparison below.
        int number = 0;
        try {
            ExclusiveLock::Acquire(path, 300);
        } catch (const DbError& e) {
            number = e.number();
        }
        EXPECT_EQ(number, SQLITE_BUSY) << kind;
        // The bound is far above the 300 ms passed in, to allow for a slow machine.
        EXPECT_LT(t.elapsed(), 5000) << kind;
    }
}

TEST_F(ExclusiveLockTest, WhileHeldNoOtherConnectionCanReadAndAfterwardsItCan) {
    {
        auto lock = ExclusiveLock::Acquire(path, 300);
        OpenOptions quick;
        quick.busyTimeoutMs = 100;
        int number = 0;
        try {
            // The error is expected from Open itself, so Open has to touch the file; sqlite3_open
            // alone does not read it and would succeed.
            Database::Open(path, quick);
        } catch (const DbError& e) {
            number = e.number();
        }
        EXPECT_EQ(number, SQLITE_BUSY);
    }
    EXPECT_EQ(jobs(path), (QStringList{"one", "two", "three"}));
}

TEST_F(ExclusiveLockTest, BackupCompactAndCopyBackKeepTheContent) {
    const QString backup = dir.filePath(QStringLiteral("kevra_backup.mdb"));
    const QString compact = dir.filePath(QStringLiteral("kevra_compact.mdb"));
    {
        auto lock = ExclusiveLock::Acquire(path, 300);
        lock->database().Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 2"));
        lock->database().CheckIntegrity();
        lock->BackupTo(backup);
        lock->CompactInto(compact);
        // The copy-back writes through the locked connection: the file is
        // never replaced, so others that have it open keep a valid file.
        OpenOptions ro;
        ro.readOnly = true;
        auto source = Database::Open(compact, ro);
        source->Execute(QStringLiteral("SELECT 1"));
        // Made after both copies, so it exists only in the locked file. CopyFrom must undo it: Job
        // of record 1 goes from 'lost' back to 'one', while record 2, deleted before the copies,
        // stays away.
        lock->database().Execute(QStringLiteral("UPDATE tbJob SET Job = 'lost' WHERE Id = 1"));
        lock->CopyFrom(*source);
    }
    EXPECT_EQ(jobs(backup), (QStringList{"one", "three"}));
    EXPECT_EQ(jobs(compact), (QStringList{"one", "three"}));
    EXPECT_EQ(jobs(path), (QStringList{"one", "three"}));
    Database::Open(path)->CheckIntegrity();
}

TEST_F(ExclusiveLockTest, IntegrityCheckReportsADamagedFile) {
    {
        auto db = Database::Open(path);
        // Keys 10 to 3000 give 2991 rows of 80 characters, about 239,000 bytes before the index,
        // well over the 32,768 bytes required below.
        db->ExecuteScript(QStringLiteral(
            "CREATE INDEX ByJob ON tbJob (Job);"
            "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO tbJob SELECT i, hex(randomblob(40)) FROM n;"));
    }
    // Overwrite a page in the middle of the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 8 * 4096);
    // The damage covers bytes 24,676 to 27,675 and so stays inside one 4096-byte block, leaving
    // the file header intact.
    f.seek(6 * 4096 + 100);
    f.write(QByteArray(3000, '\x5a'));
    f.close();
    int number = 0;
    try {
        // Inside the try as well, since the damage may already be noticed while the lock is taken.
        auto lock = ExclusiveLock::Acquire(path, 300);
        lock->database().CheckIntegrity();
    } catch (const DbError& e) {
        number = e.number();
    }
    // SQLite's extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    EXPECT_EQ(number & 0xff, SQLITE_CORRUPT);
}

}  // namespace
