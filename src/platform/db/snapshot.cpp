/*
 * Runs a query once, copies its rows into memory and then serves moves, searches and field reads
 * from that copy without going back to the database. The constructor fills two parallel lists,
 * column names and their tables, and the rows. pos_ is the cursor the other methods share, and it
 * may stand one step outside the rows at either end. Apart from Close, the public methods defined
 * here throw once the snapshot is closed.
 */
#include "platform/db/snapshot.h"

#include "platform/db/connection.h"

#include <QRegularExpression>

namespace db {

namespace {
DbError NoCurrent() {
    return DbError(DbErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
}
}  // namespace

Snapshot::Snapshot(const Connection& conn, const QString& sql, const QVariantList& params) {
    Statement st(conn, sql, Statement::Mode::Reuse);
    st.bindAll(params);
    // The columns are read after the first step: a kept statement is prepared
    // again there when the schema has changed since, and "SELECT *" then
    // names the columns of now.
    bool more = st.step();
    for (int i = 0; i < st.columnCount(); ++i) {
        names_.append(st.columnName(i));
        tables_.append(st.columnTable(i));
    }
    // The first step is already done, so each pass copies a row before stepping on. An empty
    // result skips the loop but still has its column names.
    for (; more; more = st.step()) {
        QVector<QVariant> row(names_.size());
        for (int i = 0; i < names_.size(); ++i)
            row[i] = st.column(i);
        rows_.append(std::move(row));
    }
    // With no rows, 0 is also the row count, so Eof and Bof are both true at once.
    pos_ = 0;
}

void Snapshot::requireOpen() const {
    if (!open_)
        throw DbError(DbErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

void Snapshot::Close() {
    open_ = false;
    // The column names stay; RecordCount, which does not check open_, gives 0 from here on.
    rows_.clear();
}

void Snapshot::MoveFirst() {
    requireOpen();
    pos_ = 0;
}

void Snapshot::MoveLast() {
    requireOpen();
    pos_ = rows_.isEmpty() ? 0 : int(rows_.size()) - 1;
}

void Snapshot::MoveNext() {
    requireOpen();
    // Stepping off the last row is allowed, a further step is not: with 3 rows, pos_ goes from 2
    // to 3 and the next call throws.
    if (pos_ >= rows_.size())
        throw NoCurrent();
    ++pos_;
}

void Snapshot::MovePrevious() {
    requireOpen();
    // The empty test is needed because pos_ is 0 there and would otherwise slip to -1.
    if (pos_ < 0 || rows_.isEmpty())
        throw NoCurrent();
    --pos_;
}

bool Snapshot::Eof() const {
    requireOpen();
    return pos_ >= rows_.size();
}

bool Snapshot::Bof() const {
    requireOpen();
    return pos_ < 0 || rows_.isEmpty();
}

int Snapshot::columnIndex(const QString& name) const {
    // "tbTemplate.Id" has its dot at 10, so the table is the first 10 characters and the column
    // starts at 11.
    int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot > 0) {
        const QStringView table = QStringView(name).left(dot);
        const QStringView column = QStringView(name).mid(dot + 1);
        for (int i = 0; i < names_.size(); ++i)
            if (QStringView(names_[i]).compare(column, Qt::CaseInsensitive) == 0 &&
                QStringView(tables_[i]).compare(table, Qt::CaseInsensitive) == 0)
                return i;
    }
    // A qualified name without a match above is compared whole here, so a column whose own name
    // contains a dot can still be found.
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw DbError(DbErrorNumber::ItemNotFound, QStringLiteral("Item not found in this collection."));
}

void Snapshot::FindFirst(const QString& criterion) {
    requireOpen();
    static const QRegularExpression form(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)?)\\s*=\\s*(-?[0-9]+)\\s*$"));
    QRegularExpressionMatch m = form.match(criterion);
    if (!m.hasMatch())
        throw DbError(DbErrorNumber::BadCriteria,
                      QStringLiteral("Syntax error in criteria expression '%1'.").arg(criterion));
    const int column = columnIndex(m.captured(1));
    bool ok = false;
    // The pattern does not limit the number of digits; a value too large for 64 bits fails here
    // and is reported as a syntax error too.
    const qint64 value = m.captured(2).toLongLong(&ok);
    if (!ok)
        throw DbError(DbErrorNumber::BadCriteria,
                      QStringLiteral("Syntax error in criteria expression '%1'.").arg(criterion));
    findFirstEqual(column, value);
}

void Snapshot::FindFirstEqual(const QString& field, qint64 value) {
    requireOpen();
    findFirstEqual(columnIndex(field), value);
}

// Searches from the first row, wherever the cursor is. A null never matches, not even a search for
// 0.
void Snapshot::findFirstEqual(int column, qint64 value) {
    for (int i = 0; i < rows_.size(); ++i) {
        const QVariant& v = rows_[i][column];
        bool isNumber = false;
        qint64 n = v.toLongLong(&isNumber);
        if (!v.isNull() && isNumber && n == value) {
            pos_ = i;
            noMatch_ = false;
            return;
        }
    }
    noMatch_ = true;
}

QVariant Snapshot::Bookmark() const {
    requireOpen();
    if (pos_ < 0 || pos_ >= rows_.size())
        throw NoCurrent();
    // The bookmark is the row's index, so it has meaning only within this snapshot.
    return QVariant(pos_);
}

void Snapshot::SetBookmark(const QVariant& bookmark) {
    requireOpen();
    bool ok = false;
    int i = bookmark.toInt(&ok);
    if (!ok || i < 0 || i >= rows_.size())
        throw DbError(DbErrorNumber::RecordDeleted, QStringLiteral("Not a valid bookmark."));
    pos_ = i;
}

QVariant Snapshot::Field(const QString& name) const {
    requireOpen();
    // The name is resolved before the position is checked, so an unknown name gives ItemNotFound
    // even at EOF.
    int i = columnIndex(name);
    if (pos_ < 0 || pos_ >= rows_.size())
        throw NoCurrent();
    return rows_[pos_][i];
}

}  // namespace db
