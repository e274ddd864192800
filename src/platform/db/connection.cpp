/*
 * Runs SQL on one SQLite handle and turns its failures into DbError exceptions. A Statement takes
 * a prepared statement from the connection's cache or compiles one, is bound, stepped and read,
 * and on destruction gives it back or finalises it. A null handle is the shared sign of a closed
 * connection, tested before new work starts. A Statement keeps a reference to its Connection, so
 * the Connection object must outlive it.
 */
#include "platform/db/connection.h"

#include <sqlite3.h>

namespace db {

void Connection::close() {
    for (sqlite3_stmt* stmt : std::as_const(cache_))
        sqlite3_finalize(stmt);
    // The pointers are dead once finalised, so the cache must be emptied before anything can look
    // one up again.
    cache_.clear();
    if (handle) {
        // close_v2 lets statements that are still alive finish the job.
        sqlite3_close_v2(handle);
        handle = nullptr;
    }
}

void Connection::fail(int fallback) const {
    if (!handle)
        throw DbError(DbErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    int code = sqlite3_extended_errcode(handle);
    // The handle may hold no error of its own; the caller's code then keeps the exception from
    // carrying SQLITE_OK.
    if (code == SQLITE_OK)
        code = fallback;
    ThrowSqlite(code, QString::fromUtf8(sqlite3_errmsg(handle)));
}

void Connection::requireOpen() const {
    if (!handle)
        throw DbError(DbErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

void Connection::exec(const QString& sql) {
    requireOpen();
    // A whole script counts as one step for the injected failure, however many statements it
    // holds.
    if (stepFails())
        ThrowSqlite(SQLITE_IOERR, QStringLiteral("disk I/O error"));
    char* message = nullptr;
    int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        // The message was allocated by SQLite and is copied into text first; freeing null does
        // nothing.
        sqlite3_free(message);
        ThrowSqlite(sqlite3_extended_errcode(handle), text);
    }
}

// The entry leaves the cache, so the caller now owns the statement and must give it back or
// finalise it.
sqlite3_stmt* Connection::takeCached(const QString& sql) const {
    auto it = cache_.find(sql);
    if (it == cache_.end())
        return nullptr;
    sqlite3_stmt* stmt = it.value();
    cache_.erase(it);
    return stmt;
}

void Connection::giveBack(const QString& sql, sqlite3_stmt* stmt) const {
    // The result is ignored because reset only repeats the error of the last step, which has been
    // reported there.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // When two statements with the same text are alive, the first one returned is cached and the
    // second finalised; inserting it too would overwrite the stored pointer and leak that
    // statement.
    if (!handle || sqlite3_db_handle(stmt) != handle || cache_.size() >= kCacheLimit || cache_.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_.insert(sql, stmt);
}

void ThrowSqlite(int code, const QString& message) {
    throw DbError(code, message);
}

Statement::Statement(const Connection& conn, const QString& sql, Mode mode) : conn_(conn) {
    conn_.requireOpen();
    handle_ = conn_.handle;
    if (mode == Mode::Reuse) {
        // A non-null sql_ is what tells the destructor to return the statement to the cache.
        sql_ = sql;
        stmt_ = conn_.takeCached(sql);
        if (stmt_)
            return;
    }
    QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(conn_.handle, text.constData(), int(text.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        // A constructor that throws gets no destructor call, so cleanup has to happen before
        // fail().
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        conn_.fail();
    }
}

Statement::~Statement() {
    // If the connection was closed meanwhile, its handle no longer matches and the statement is
    // finalised, which lets SQLite complete the deferred close.
    if (stmt_ && !sql_.isNull() && conn_.handle == handle_)
        conn_.giveBack(sql_, stmt_);
    else
        sqlite3_finalize(stmt_);
}

void Statement::bind(int index, const QVariant& value) {
    int rc;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
            // All these types fit in a signed 64-bit integer; a bool is stored as 0 or 1.
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed
            // because the local buffer dies at the end of this block.
            rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        conn_.fail(rc);
}

// SQLite numbers parameters from 1, so values[0] goes to parameter 1.
void Statement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool Statement::step() {
    conn_.requireOpen();
    if (conn_.stepFails()) {
        // An injected failure leaves the statement reset, just as a real one does below.
        sqlite3_reset(stmt_);
        ThrowSqlite(SQLITE_IOERR, QStringLiteral("disk I/O error"));
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement must be reset before the connection can report the error.
    sqlite3_reset(stmt_);
    conn_.fail(rc);
}

// Bindings are cleared as well, so parameters must be bound again before the next step, or they
// read as NULL.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

// The type is that of the value in the current row, not the column's declared type, so it can
// differ between rows. Call it only after step() returned true; the result is a copy that survives
// the next step.
QVariant Statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                          sqlite3_column_bytes(stmt_, i)));
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt_, i);
        return QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, i)));
    }
    // SQL NULL becomes an invalid QVariant, which bind() turns back into NULL.
    default: return QVariant();
    }
}

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }

QString Statement::columnTable(int i) const {
    const char* t = sqlite3_column_table_name(stmt_, i);
    return t ? QString::fromUtf8(t) : QString();
}

// Doubling inner quotes keeps the name one identifier: a"b becomes "a""b". Identifiers cannot be
// bound as parameters.
QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace db
