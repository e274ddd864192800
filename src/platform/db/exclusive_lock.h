#pragma once
#include "platform/db/database.h"

#include <QString>
#include <memory>

namespace db {

// A connection that holds the database exclusively until it is destroyed:
// while it lives no other connection, in this process or another, can read or
// write the file. Maintenance runs only under it, so that nothing is copied,
// checked or rewritten while another program is in the middle of a change.
class ExclusiveLock {
public:
    // Fails (SQLite's busy error) after timeoutMs when another connection
    // holds a lock, and with "not a database" for a file that is none.
    static std::unique_ptr<ExclusiveLock> Acquire(const QString& path, int timeoutMs);
    ~ExclusiveLock();

    Database& database() { return *db_; }

    // Online backup of the whole database into a new file.
    void BackupTo(const QString& target);
    // A compacted copy into a new file (VACUUM INTO).
    void CompactInto(const QString& target);
    // Replaces the content of the locked database with that of source, in one
    // transaction of the locked connection: a failure leaves it as it was.
    void CopyFrom(Database& source);

private:
    explicit ExclusiveLock(std::unique_ptr<Database> db) : db_(std::move(db)) {}
    std::unique_ptr<Database> db_;
};

}  // namespace db
