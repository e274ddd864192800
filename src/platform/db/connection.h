#pragma once
#include "platform/db/db_error.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// One SQLite connection, shared by a database and the recordsets opened from
// it, so that closing the database turns its recordsets into closed objects
// rather than dangling ones.
struct Connection {
    sqlite3* handle = nullptr;
    QString path;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    bool isOpen() const { return handle != nullptr; }
    void close();
    // Throws the connection's last error (or `fallback` when it has none).
    [[noreturn]] void fail(int fallback = 1) const;
    void requireOpen() const;
    // Runs SQL without parameters and without result rows (may hold several statements).
    void exec(const QString& sql);

    // Prepared statements kept for reuse, by SQL text. A statement in here is
    // reset, so it holds no lock and no read transaction; one that is in use
    // is taken out, so two users of the same text never share one.
    sqlite3_stmt* takeCached(const QString& sql) const;
    // Keeps a reset statement for the next user of its text, or finalises it.
    void giveBack(const QString& sql, sqlite3_stmt* stmt) const;
    int cachedCount() const { return int(cache_.size()); }

    // For tests: when set to N > 0, the Nth statement step from now (counting
    // the transaction statements too) fails with an I/O error instead of
    // running, as a failing disk would make it.
    mutable int failStepIn = 0;
    // Counts a step down towards an injected failure; true when this is it.
    bool stepFails() const { return failStepIn > 0 && --failStepIn == 0; }

private:
    static constexpr int kCacheLimit = 64;
    mutable QHash<QString, sqlite3_stmt*> cache_;
};

// A prepared statement with bound parameters; finalised on destruction, or,
// when made with Reuse, reset and handed back to the connection's cache.
class Statement {
public:
    enum class Mode { Own, Reuse };
    Statement(const Connection& conn, const QString& sql, Mode mode = Mode::Own);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bind(int index, const QVariant& value);  // index from 1
    void bindAll(const QVariantList& values);
    bool step();                                   // true: a row is ready
    void reset();
    int columnCount() const;
    QVariant column(int i) const;
    QString columnName(int i) const;
    QString columnTable(int i) const;              // origin table, empty for an expression
    sqlite3_stmt* raw() const { return stmt_; }

private:
    const Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* handle_ = nullptr;  // the handle it was prepared on
    QString sql_;                // set when it goes back to the cache
};

QString QuoteIdentifier(const QString& name);
[[noreturn]] void ThrowSqlite(int code, const QString& message);

}  // namespace db
