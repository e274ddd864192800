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
};

// An open database file, shared with other programs: no lock is held between
// statements. Every change is committed and on disk before the call returns
// (rollback journal, synchronous=EXTRA: journal, database and the journal's
// directory are synced at each commit).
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
    // Several statements without parameters, in one transaction (schema files).
    void ExecuteScript(const QString& sql);
    // PRAGMA integrity_check; a result other than "ok" throws a corruption error
    // whose description is the first problem found.
    void CheckIntegrity();

    std::shared_ptr<Connection> connection() const { return conn_; }

private:
    explicit Database(std::shared_ptr<Connection> conn);
    std::shared_ptr<Connection> conn_;
};

}  // namespace db
