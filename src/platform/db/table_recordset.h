#pragma once
#include "platform/db/db_error.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <map>
#include <memory>

namespace db {

struct Connection;
class Statement;

// A table opened on its primary key. It holds one row at a time: every seek
// or move is one prepared statement on the key, never a read of the table, and
// reads the row fresh from the file, so changes by other connections are seen
// at the next positioning. Fields are read by name; a null is a null QVariant.
class TableRecordset {
public:
    ~TableRecordset();
    TableRecordset(const TableRecordset&) = delete;
    TableRecordset& operator=(const TableRecordset&) = delete;

    const QString& table() const { return table_; }
    // The only index is the primary key, named "PrimaryKey".
    void SetIndex(const QString& name);
    const QString& Index() const { return index_; }

    // Seek with comparison "=" on the key; NoMatch() tells whether it found it.
    void Seek(const QString& comparison, const QVariant& key);
    bool NoMatch() const { return noMatch_; }

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool Eof() const;
    bool Bof() const;

    // The current record's key; returning to it reads the row again.
    QVariant Bookmark() const;
    void SetBookmark(const QVariant& bookmark);
    // Key of the record added or changed last by Update().
    QVariant LastModified() const { return lastModified_; }

    QVariant Field(const QString& name) const;
    void SetField(const QString& name, const QVariant& value);
    QStringList FieldNames() const { return columns_; }

    void AddNew();
    void Edit();
    // Stores the new or edited record; durable when it returns. After AddNew
    // the record that was current stays current.
    void Update();
    void CancelUpdate();
    void Delete();

    void Close();
    bool IsOpen() const;

private:
    friend class Database;
    TableRecordset(std::shared_ptr<Connection> conn, const QString& table);

    enum class Position { OnRow, BeforeFirst, AfterLast, None, Deleted };
    enum class EditMode { None, Edit, Add };

    void requireOpen() const;
    int columnIndex(const QString& name) const;
    // Runs a positioning statement; true when it produced a row (then current).
    bool load(Statement& st);
    void loadByKey(const QVariant& key, Position missing);
    bool empty() const;

    std::shared_ptr<Connection> conn_;
    QString table_;
    QString index_;
    QStringList columns_;
    int keyColumn_ = -1;
    std::unique_ptr<Statement> byKey_, first_, last_, next_, prev_, delete_;
    // Insert statements by the set of fields they store (bit i: column i).
    std::map<quint64, std::unique_ptr<Statement>> inserts_;

    Position pos_ = Position::None;
    EditMode mode_ = EditMode::None;
    QVariant key_;
    QVector<QVariant> row_;
    QVector<QVariant> buffer_;
    QVector<bool> dirty_;
    QVariant lastModified_;
    bool noMatch_ = false;
    bool closed_ = false;
};

}  // namespace db
