#pragma once
#include "platform/db/db_error.h"

#include <QString>
#include <QVariantList>
#include <memory>

namespace db {

struct Connection;
class TableRecordset;
class Snapshot;

struct OpenOptions {
    // Every wait on a lock that another connection holds ends after this.
    int busyTimeoutMs = 2000;
    bool readOnly = false;
    bool create = false;  // create the file when it is missing (tools only)
    // Keep every lock from the first write until the connection closes
    // (maintenance only; see ExclusiveLock).
    bool exclusive = false;
};

// An open database file, shared with other programs on this machine: no lock
// is held between statements. Every change is committed and on disk before
// the call returns. The file is kept in write-ahead-log mode with
// synchronous=FULL: a commit appends its pages to kevra.mdb-wal and syncs that
// file once; readers and one writer of other programs go on meanwhile. The log
// and its index (kevra.mdb-shm) live next to the file and rely on shared
// memory and file locks that only a local file system provides.
class Database {
public:
    static std::unique_ptr<Database> Open(const QString& path, const OpenOptions& options = {});
    ~Database();

    const QString& path() const;
    bool IsOpen() const;
    // Closing makes the recordsets opened from this database closed objects.
    void Close();

    // A table recordset on the table's primary key (index "PrimaryKey").
    std::unique_ptr<TableRecordset> OpenTable(const QString& table);
    // A static copy of the rows of a query; parameters bound in order.
    std::unique_ptr<Snapshot> OpenSnapshot(const QString& sql, const QVariantList& params = {});
    // One statement with bound parameters; returns the number of rows changed.
    int Execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row of a query; null when it has no row.
    QVariant QueryValue(const QString& sql, const QVariantList& params = {});
    // Several statements without parameters, in one transaction (schema files).
    void ExecuteScript(const QString& sql);
    // PRAGMA integrity_check; a result other than "ok" throws a corruption error
    // whose description is the first problem found.
    void CheckIntegrity();

    std::shared_ptr<Connection> connection() const { return conn_; }
    // A number that changes whenever the file's content may have changed: by
    // a commit of this connection, or by another connection's commit seen
    // when this one next begins a transaction. Equal numbers inside two
    // transactions mean nothing was changed between them.
    unsigned DataVersion() const;

private:
    explicit Database(std::shared_ptr<Connection> conn);
    std::shared_ptr<Connection> conn_;
};

// A write transaction, begun with the write lock taken at once (BEGIN
// IMMEDIATE): what it reads cannot be changed by another writer before it
// commits. Rolled back when it ends without Commit, so a failure part-way
// leaves nothing of it in the file.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& database);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();
    // Durable when it returns; a failure leaves nothing of the transaction.
    void Commit();
    // False once it has ended: committed, or rolled back by a failure that
    // SQLite does not undo statement by statement (a full disk, an I/O
    // error). A statement that failed on its own leaves it active.
    bool IsActive() const;

private:
    void Rollback() noexcept;
    std::shared_ptr<Connection> conn_;
    bool done_ = false;
};

// A read transaction (a deferred BEGIN): the reads inside it see the file as
// the first of them found it, and a long run of reads takes the file's locks
// once instead of once a statement. Other programs write meanwhile. Ended
// when it goes out of scope; nothing may be written inside it.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& database);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    std::shared_ptr<Connection> conn_;
};

}  // namespace db
