#include "platform/db/database.h"

#include "platform/db/connection.h"
#include "platform/db/snapshot.h"
#include "platform/db/table_recordset.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace db {

std::unique_ptr<Database> Database::Open(const QString& path, const OpenOptions& options) {
    if (!options.create && !QFileInfo(path).isFile())
        throw DbError(DbErrorNumber::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(path));
    auto conn = std::make_shared<Connection>();
    conn->path = path;
    // A connection is only ever used by the thread that opened it, so
    // SQLite's own locking of every call is not needed.
    int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (options.create && !options.readOnly)
        flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &conn->handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString message = conn->handle ? QString::fromUtf8(sqlite3_errmsg(conn->handle))
                                       : QString::fromUtf8(sqlite3_errstr(rc));
        int code = conn->handle ? sqlite3_extended_errcode(conn->handle) : rc;
        conn->close();
        ThrowSqlite(code, message);
    }
    sqlite3_extended_result_codes(conn->handle, 1);
    sqlite3_busy_timeout(conn->handle, options.busyTimeoutMs);
    // Before the first access: a connection that uses the shared log index
    // cannot become exclusive later.
    if (options.exclusive)
        conn->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    if (!options.readOnly) {
        // The mode is kept in the file; switching an old file over needs the
        // write lock once.
        conn->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        conn->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    // Opening is lazy in SQLite; reading the schema here makes a file that is
    // not a database fail at the open, not at the first lookup.
    Statement probe(*conn, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    probe.step();
    return std::unique_ptr<Database>(new Database(std::move(conn)));
}

Database::Database(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {}

Database::~Database() { Close(); }

const QString& Database::path() const { return conn_->path; }

bool Database::IsOpen() const { return conn_->isOpen(); }

void Database::Close() { conn_->close(); }

std::unique_ptr<TableRecordset> Database::OpenTable(const QString& table) {
    return std::unique_ptr<TableRecordset>(new TableRecordset(conn_, table));
}

std::unique_ptr<Snapshot> Database::OpenSnapshot(const QString& sql, const QVariantList& params) {
    return std::unique_ptr<Snapshot>(new Snapshot(*conn_, sql, params));
}

int Database::Execute(const QString& sql, const QVariantList& params) {
    Statement st(*conn_, sql, Statement::Mode::Reuse);
    st.bindAll(params);
    while (st.step()) {
    }
    return sqlite3_changes(conn_->handle);
}

unsigned Database::DataVersion() const {
    conn_->requireOpen();
    unsigned version = 0;
    sqlite3_file_control(conn_->handle, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

QVariant Database::QueryValue(const QString& sql, const QVariantList& params) {
    Statement st(*conn_, sql, Statement::Mode::Reuse);
    st.bindAll(params);
    return st.step() ? st.column(0) : QVariant();
}

void Database::ExecuteScript(const QString& sql) {
    WriteTransaction transaction(*this);
    conn_->exec(sql);
    transaction.Commit();
}

// BEGIN and COMMIT run once for every stored job: kept prepared, they are not
// parsed again each time.
WriteTransaction::WriteTransaction(Database& database) : conn_(database.connection()) {
    Statement begin(*conn_, QStringLiteral("BEGIN IMMEDIATE"), Statement::Mode::Reuse);
    begin.step();
}

WriteTransaction::~WriteTransaction() {
    if (!done_)
        Rollback();
}

void WriteTransaction::Commit() {
    try {
        Statement commit(*conn_, QStringLiteral("COMMIT"), Statement::Mode::Reuse);
        commit.step();
    } catch (...) {
        Rollback();
        throw;
    }
    done_ = true;
}

bool WriteTransaction::IsActive() const {
    return !done_ && conn_->isOpen() && !sqlite3_get_autocommit(conn_->handle);
}

void WriteTransaction::Rollback() noexcept {
    done_ = true;
    // A failed statement may have ended the transaction already (a full disk
    // rolls it back by itself).
    if (conn_->isOpen() && !sqlite3_get_autocommit(conn_->handle))
        sqlite3_exec(conn_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

ReadTransaction::ReadTransaction(Database& database) : conn_(database.connection()) {
    Statement begin(*conn_, QStringLiteral("BEGIN"), Statement::Mode::Reuse);
    begin.step();
}

ReadTransaction::~ReadTransaction() {
    if (conn_->isOpen() && !sqlite3_get_autocommit(conn_->handle) &&
        sqlite3_exec(conn_->handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(conn_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::CheckIntegrity() {
    Statement st(*conn_, QStringLiteral("PRAGMA integrity_check"));
    if (!st.step())
        throw DbError(SQLITE_CORRUPT, QStringLiteral("integrity check gave no result"));
    QString first = st.column(0).toString();
    if (first != QLatin1String("ok"))
        throw DbError(SQLITE_CORRUPT, QStringLiteral("database disk image is malformed: ") + first);
}

}  // namespace db
