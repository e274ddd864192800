#pragma once
#include "platform/db/db_error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

namespace db {

struct Connection;

// A static copy of the rows of a query, taken when it is opened: changes that
// others make later are not seen until it is opened again. Fields are found by
// their column name ("Id", the first of that name) or by the table-qualified
// name of a join ("tbTemplate.Id").
class Snapshot {
public:
    int RecordCount() const { return int(rows_.size()); }
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool Eof() const;
    bool Bof() const;

    // Find the first row matching "<field> = <number>" (field may be
    // table-qualified); NoMatch() tells the outcome, and on a miss the
    // current row stays where it was.
    void FindFirst(const QString& criterion);
    // FindFirst("<field> = <value>") without the criterion text to read.
    void FindFirstEqual(const QString& field, qint64 value);
    bool NoMatch() const { return noMatch_; }

    QVariant Bookmark() const;
    void SetBookmark(const QVariant& bookmark);

    QVariant Field(const QString& name) const;

    void Close();
    bool IsOpen() const { return open_; }

private:
    friend class Database;
    Snapshot(const Connection& conn, const QString& sql, const QVariantList& params);
    void requireOpen() const;
    int columnIndex(const QString& name) const;
    void findFirstEqual(int column, qint64 value);

    QVector<QString> names_;
    QVector<QString> tables_;
    QVector<QVector<QVariant>> rows_;
    int pos_ = 0;  // -1 BOF, rows_.size() EOF
    bool noMatch_ = false;
    bool open_ = true;
};

}  // namespace db
