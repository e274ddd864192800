#pragma once
#include "platform/db/db_error.h"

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
};

// A prepared statement with bound parameters; finalised on destruction.
class Statement {
public:
    Statement(const Connection& conn, const QString& sql);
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
};

QString QuoteIdentifier(const QString& name);
[[noreturn]] void ThrowSqlite(int code, const QString& message);

}  // namespace db
