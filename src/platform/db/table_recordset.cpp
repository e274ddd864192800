/*
 * Walks one SQLite table in primary-key order, holding a copy of a single row and fetching its
 * neighbours by comparing keys. The constructor finds the key column and prepares the positioning
 * statements; load runs one of them and sets row_, key_ and pos_ together. AddNew and Edit prepare
 * buffer_ and dirty_, SetField changes them, and Update writes the marked columns out. A move,
 * seek or delete that goes ahead drops an edit in progress.
 */
#include "platform/db/table_recordset.h"

#include "platform/db/connection.h"

#include <QVarLengthArray>
#include <sqlite3.h>

namespace db {

namespace {
DbError NoCurrent() {
    return DbError(DbErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
}
}  // namespace

// Sharing the connection keeps it alive for as long as the recordset, whose statements run on it.
TableRecordset::TableRecordset(std::shared_ptr<Connection> conn, const QString& table)
    : conn_(std::move(conn)), table_(table) {
    conn_->requireOpen();
    {
        // The type filter refuses views, and NOCASE accepts the table's name in another letter
        // case.
        Statement exists(*conn_, QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
        exists.bind(1, table);
        if (!exists.step())
            throw DbError(DbErrorNumber::TableNotFound,
                          QStringLiteral("Cannot find the input table '%1'.").arg(table));
    }
    {
        // pk is 0 for a column outside the primary key, otherwise the column's place in the key,
        // counted from 1.
        Statement info(*conn_, QStringLiteral("SELECT name, pk FROM pragma_table_info(?1)"));
        info.bind(1, table);
        while (info.step()) {
            columns_.append(info.column(0).toString());
            if (info.column(1).toInt() == 1)
                keyColumn_ = int(columns_.size()) - 1;
            else if (info.column(1).toInt() > 1)
                keyColumn_ = -2;  // composite keys are not served
        }
    }
    if (keyColumn_ < 0)
        throw DbError(DbErrorNumber::NotAnIndex,
                      QStringLiteral("Table '%1' has no single-column primary key.").arg(table));

    // The columns are listed by name in the order of columns_, so result column i belongs to
    // columns_[i]; load and the field buffers depend on that.
    QStringList quoted;
    for (const QString& c : columns_)
        quoted.append(QuoteIdentifier(c));
    const QString select = QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM ") + QuoteIdentifier(table_);
    const QString key = QuoteIdentifier(columns_[keyColumn_]);
    // These statements are prepared once and only get a new key bound per call. The comparisons in
    // next_ and prev_ are strict and need no existing row: with keys 1, 5 and 9 and key_ at 5,
    // they give 9 and 1, even after row 5 is gone.
    byKey_ = std::make_unique<Statement>(*conn_, select + QStringLiteral(" WHERE ") + key + QStringLiteral(" = ?1"));
    first_ = std::make_unique<Statement>(*conn_, select + QStringLiteral(" ORDER BY ") + key + QStringLiteral(" LIMIT 1"));
    last_ = std::make_unique<Statement>(*conn_, select + QStringLiteral(" ORDER BY ") + key + QStringLiteral(" DESC LIMIT 1"));
    next_ = std::make_unique<Statement>(*conn_, select + QStringLiteral(" WHERE ") + key +
                                                    QStringLiteral(" > ?1 ORDER BY ") + key + QStringLiteral(" LIMIT 1"));
    prev_ = std::make_unique<Statement>(*conn_, select + QStringLiteral(" WHERE ") + key +
                                                    QStringLiteral(" < ?1 ORDER BY ") + key + QStringLiteral(" DESC LIMIT 1"));
    delete_ = std::make_unique<Statement>(*conn_, QStringLiteral("DELETE FROM ") + QuoteIdentifier(table_) +
                                                      QStringLiteral(" WHERE ") + key + QStringLiteral(" = ?1"));
    index_ = QStringLiteral("PrimaryKey");
    // Like a freshly opened table: on the first record, or at BOF and EOF when empty.
    if (!load(*first_))
        pos_ = Position::AfterLast;
}

TableRecordset::~TableRecordset() { Close(); }

// Frees the statements but leaves the connection open, since others may share it. A second call,
// such as the destructor's after an explicit Close, changes nothing.
void TableRecordset::Close() {
    byKey_.reset();
    first_.reset();
    last_.reset();
    next_.reset();
    prev_.reset();
    delete_.reset();
    inserts_.clear();
    closed_ = true;
}

// A closed connection counts as closed here too, so calls on the recordset throw ObjectClosed
// before they touch a statement.
bool TableRecordset::IsOpen() const { return !closed_ && conn_->isOpen(); }

void TableRecordset::requireOpen() const {
    if (!IsOpen())
        throw DbError(DbErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

void TableRecordset::SetIndex(const QString& name) {
    requireOpen();
    if (name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) != 0)
        throw DbError(DbErrorNumber::NotAnIndex,
                      QStringLiteral("'%1' isn't an index in this table.").arg(name));
    index_ = QStringLiteral("PrimaryKey");
}

int TableRecordset::columnIndex(const QString& name) const {
    // Callers nearly always spell a name as the table does; that match is
    // cheap to try first.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i] == name)
            return i;
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw DbError(DbErrorNumber::ItemNotFound, QStringLiteral("Item not found in this collection."));
}

// On a miss row_, key_ and pos_ keep their old values, so the caller must decide what the position
// becomes.
bool TableRecordset::load(Statement& st) {
    bool found = st.step();
    if (found) {
        row_.resize(columns_.size());
        for (int i = 0; i < columns_.size(); ++i)
            row_[i] = st.column(i);
        key_ = row_[keyColumn_];
        pos_ = Position::OnRow;
    }
    // An unfinished SELECT would keep its read transaction open. The reset has to follow the
    // copying, because the column values are gone after it.
    st.reset();
    return found;
}

// The caller names the position a miss leads to; Update passes Deleted, for a record that vanished
// before it could be read back.
void TableRecordset::loadByKey(const QVariant& key, Position missing) {
    byKey_->bind(1, key);
    if (!load(*byKey_))
        pos_ = missing;
}

void TableRecordset::Seek(const QString& comparison, const QVariant& key) {
    requireOpen();
    if (comparison.trimmed() != QLatin1String("="))
        throw DbError(DbErrorNumber::BadComparison,
                      QStringLiteral("Invalid seek comparison '%1'.").arg(comparison));
    mode_ = EditMode::None;
    byKey_->bind(1, key);
    noMatch_ = !load(*byKey_);
    // From None, MoveNext and MovePrevious throw while Eof and Bof are both false; MoveFirst,
    // MoveLast or a Seek that finds its key leads out of it.
    if (noMatch_)
        pos_ = Position::None;
}

void TableRecordset::MoveFirst() {
    requireOpen();
    mode_ = EditMode::None;
    if (!load(*first_))
        pos_ = Position::AfterLast;  // empty: BOF and EOF
}

void TableRecordset::MoveLast() {
    requireOpen();
    mode_ = EditMode::None;
    if (!load(*last_))
        pos_ = Position::AfterLast;
}

void TableRecordset::MoveNext() {
    requireOpen();
    // Deleted is let through: key_ still holds the removed record's key, and the search for the
    // next greater one starts there.
    if (pos_ == Position::AfterLast || pos_ == Position::None)
        throw NoCurrent();
    mode_ = EditMode::None;
    if (pos_ == Position::BeforeFirst) {
        if (!load(*first_))
            pos_ = Position::AfterLast;
        return;
    }
    next_->bind(1, key_);
    if (!load(*next_))
        pos_ = Position::AfterLast;
}

void TableRecordset::MovePrevious() {
    requireOpen();
    if (pos_ == Position::BeforeFirst || pos_ == Position::None)
        throw NoCurrent();
    mode_ = EditMode::None;
    // Past the end the last record is looked up again rather than taken from key_, so a row
    // appended in the meantime is found.
    if (pos_ == Position::AfterLast) {
        if (!load(*last_))
            pos_ = Position::BeforeFirst;
        return;
    }
    prev_->bind(1, key_);
    if (!load(*prev_))
        pos_ = Position::BeforeFirst;
}

// On a row, or at None or Deleted, the answer is false without a read. At BeforeFirst the table is
// queried on each call, so the answer can change when rows are added or removed.
bool TableRecordset::Eof() const {
    requireOpen();
    if (pos_ == Position::AfterLast)
        return true;
    if (pos_ == Position::BeforeFirst)
        return empty();
    return false;
}

bool TableRecordset::Bof() const {
    requireOpen();
    if (pos_ == Position::BeforeFirst)
        return true;
    if (pos_ == Position::AfterLast)
        return empty();
    return false;
}

// An empty table is at BOF and EOF at once.
bool TableRecordset::empty() const {
    // Borrows the statement MoveFirst uses, so it is reset before and after. The cursor is not
    // touched, because the row is never copied.
    first_->reset();
    const bool any = first_->step();
    first_->reset();
    return !any;
}

QVariant TableRecordset::Bookmark() const {
    requireOpen();
    if (pos_ != Position::OnRow)
        throw NoCurrent();
    // The key serves as the bookmark, so it still finds its record after other rows are inserted
    // or deleted.
    return key_;
}

void TableRecordset::SetBookmark(const QVariant& bookmark) {
    requireOpen();
    mode_ = EditMode::None;
    byKey_->bind(1, bookmark);
    // A missing record throws and leaves the current row and position as they were, but an edit in
    // progress has already been dropped.
    if (!load(*byKey_))
        throw DbError(DbErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
}

QVariant TableRecordset::Field(const QString& name) const {
    requireOpen();
    int i = columnIndex(name);
    // During an edit the buffer answers, whatever the position. After AddNew a field not yet set
    // reads as null, even if the table has a default for it.
    if (mode_ != EditMode::None)
        return buffer_[i];
    if (pos_ == Position::Deleted)
        throw DbError(DbErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
    if (pos_ != Position::OnRow)
        throw NoCurrent();
    return row_[i];
}

void TableRecordset::SetField(const QString& name, const QVariant& value) {
    requireOpen();
    int i = columnIndex(name);
    if (mode_ == EditMode::None)
        throw DbError(DbErrorNumber::UpdateWithoutEdit,
                      QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    buffer_[i] = value;
    // The column is marked even when the value equals the old one, so it will be written.
    dirty_[i] = true;
}

// The position, row_ and key_ are left alone, so this works on an empty table too. A second call
// discards the values set so far.
void TableRecordset::AddNew() {
    requireOpen();
    mode_ = EditMode::Add;
    buffer_ = QVector<QVariant>(columns_.size());
    dirty_ = QVector<bool>(columns_.size(), false);
}

void TableRecordset::Edit() {
    requireOpen();
    if (pos_ == Position::Deleted)
        throw DbError(DbErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
    if (pos_ != Position::OnRow)
        throw NoCurrent();
    mode_ = EditMode::Edit;
    // The copy comes from the row as last loaded, not from a new read. Because Update writes only
    // the marked columns, changes another connection made to the other columns survive.
    buffer_ = row_;
    dirty_ = QVector<bool>(columns_.size(), false);
}

void TableRecordset::CancelUpdate() {
    requireOpen();
    // Clearing the mode is enough, as AddNew and Edit both refill the buffer and the marks.
    mode_ = EditMode::None;
}

void TableRecordset::Update() {
    requireOpen();
    if (mode_ == EditMode::None)
        throw DbError(DbErrorNumber::UpdateWithoutEdit,
                      QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // The columns set since AddNew or Edit, in table order; their names are
    // quoted only when a statement is built, which for a kept insert is once.
    QVarLengthArray<int, 16> changed;
    for (int i = 0; i < columns_.size(); ++i)
        if (dirty_[i])
            changed.append(i);
    auto quoted = [&] {
        QStringList list;
        for (int i : changed) list.append(QuoteIdentifier(columns_[i]));
        return list;
    };
    // Parameters are numbered by place in changed, not by column: with columns 0 and 2 set, ?1
    // takes column 0 and ?2 takes column 2.
    auto bindChanged = [&](Statement& st) {
        for (qsizetype k = 0; k < changed.size(); ++k) st.bind(int(k) + 1, buffer_[changed[k]]);
    };
    if (mode_ == EditMode::Add) {
        // A job is added many times with the same fields: the statement for
        // each set of fields is kept with the recordset.
        quint64 mask = 0;
        // The mask has one bit per column, so a table with more than 64 columns gets a new
        // statement for each insert, held in once.
        const bool keep = columns_.size() <= 64;
        // With columns 1 and 3 set, the mask is 2 + 8 = 10.
        for (int i = 0; keep && i < columns_.size(); ++i)
            if (dirty_[i])
                mask |= quint64(1) << i;
        std::unique_ptr<Statement> once;
        // Looking up a new mask creates an empty entry, which is filled through this reference. If
        // preparing throws, the entry stays empty and the next Update tries again.
        std::unique_ptr<Statement>& kept = keep ? inserts_[mask] : once;
        if (!kept) {
            const QString table = QuoteIdentifier(table_);
            QString sql;
            // With no field set there is no column list to write, and SQL does not allow an empty
            // one.
            if (changed.isEmpty()) {
                sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
            } else {
                QStringList marks;
                for (qsizetype k = 0; k < changed.size(); ++k)
                    marks.append(QStringLiteral("?%1").arg(k + 1));
                sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                      quoted().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                      marks.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            kept = std::make_unique<Statement>(*conn_, sql);
        }
        Statement& st = *kept;
        // Resets on every way out, also when the step throws on a violated constraint; SQLite
        // refuses new bindings on a statement that has not been reset.
        struct Resetting {
            Statement& st;
            ~Resetting() { st.reset(); }
        } resetting{st};
        bindChanged(st);
        st.step();
        // For an INTEGER PRIMARY KEY left unset, the rowid is the key SQLite assigned. It must be
        // read before another insert runs on this connection.
        lastModified_ = dirty_[keyColumn_] ? buffer_[keyColumn_]
                                           : QVariant(qint64(sqlite3_last_insert_rowid(conn_->handle)));
        // Reached only after a successful insert; if the step throws, the mode and buffer remain,
        // so a field can be corrected and Update called again.
        mode_ = EditMode::None;
        return;
    }
    // An edit with no field set writes nothing but still reads the row again below.
    if (!changed.isEmpty()) {
        QStringList sets;
        const QStringList columns = quoted();
        for (int i = 0; i < columns.size(); ++i)
            sets.append(columns[i] + QStringLiteral(" = ?%1").arg(i + 1));
        Statement st(*conn_,
                     QStringLiteral("UPDATE ") + QuoteIdentifier(table_) + QStringLiteral(" SET ") +
                         sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                         QuoteIdentifier(columns_[keyColumn_]) + QStringLiteral(" = ?%1").arg(changed.size() + 1),
                     Statement::Mode::Reuse);
        bindChanged(st);
        // The key goes after the new values, as ?3 when two columns changed. It is the old key_,
        // because the edit may have changed the key column itself.
        st.bind(int(changed.size()) + 1, key_);
        st.step();
        // SQLite counts a matched row even if its values did not change, so 0 means that no row
        // has this key any more.
        if (sqlite3_changes(conn_->handle) == 0) {
            mode_ = EditMode::None;
            pos_ = Position::Deleted;
            throw DbError(DbErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
        }
    }
    mode_ = EditMode::None;
    // The buffer holds the new key if the edit changed it. Reading the row back by that key brings
    // in the values as SQLite stored them.
    QVariant key = buffer_[keyColumn_];
    lastModified_ = key;
    loadByKey(key, Position::Deleted);
}

void TableRecordset::Delete() {
    requireOpen();
    if (mode_ != EditMode::None)
        mode_ = EditMode::None;
    if (pos_ == Position::Deleted)
        throw DbError(DbErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
    if (pos_ != Position::OnRow)
        throw NoCurrent();
    // A row that another connection has already removed matches nothing here, and the call ends in
    // the same state without an error.
    delete_->bind(1, key_);
    delete_->step();
    delete_->reset();
    // The key stays, so that MoveNext goes on from where the record was.
    pos_ = Position::Deleted;
}

}  // namespace db
