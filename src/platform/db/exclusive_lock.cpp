#include "platform/db/exclusive_lock.h"

#include "platform/db/connection.h"

#include <sqlite3.h>

namespace db {

namespace {
// Copies every page of one connection's main database into another's, in one
// step, so that the target is written in a single transaction.
void CopyPages(Connection& from, Connection& to) {
    sqlite3_backup* backup = sqlite3_backup_init(to.handle, "main", from.handle, "main");
    if (!backup)
        to.fail();
    int rc = sqlite3_backup_step(backup, -1);
    int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        ThrowSqlite(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (finish != SQLITE_OK)
        to.fail(finish);
}
}  // namespace

std::unique_ptr<ExclusiveLock> ExclusiveLock::Acquire(const QString& path, int timeoutMs) {
    OpenOptions options;
    options.busyTimeoutMs = timeoutMs;
    // In exclusive locking mode the lock taken by the first write transaction
    // is kept after it commits, until the connection closes; in write-ahead
    // mode it is the lock on the file itself, which no other connection can
    // read past.
    options.exclusive = true;
    auto db = Database::Open(path, options);
    Connection& conn = *db->connection();
    conn.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    conn.exec(QStringLiteral("COMMIT"));
    return std::unique_ptr<ExclusiveLock>(new ExclusiveLock(std::move(db)));
}

ExclusiveLock::~ExclusiveLock() = default;

void ExclusiveLock::BackupTo(const QString& target) {
    OpenOptions options;
    options.create = true;
    auto copy = Database::Open(target, options);
    CopyPages(*db_->connection(), *copy->connection());
    // A backup is a file of its own: back in rollback-journal mode it needs no
    // log beside it, and reading it leaves nothing behind.
    copy->connection()->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

void ExclusiveLock::CompactInto(const QString& target) {
    Statement st(*db_->connection(), QStringLiteral("VACUUM INTO ?1"));
    st.bind(1, target);
    st.step();
}

void ExclusiveLock::CopyFrom(Database& source) {
    CopyPages(*source.connection(), *db_->connection());
}

}  // namespace db
