#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <set>
#include <vector>

#include "core/list_model.h"
#include "core/row_positions.h"

// One cell (sub-item) of a row: column 2 onwards.
struct ListCell {
    QString text;
    QString key;
    QString tag;         // user data
    QString reportIcon;  // image key, empty for none
    quint32 foreColor = ListColor::WindowText;
};

struct ListRow {
    QString text;
    QString key;
    QString tag;        // user data
    QString smallIcon;  // image key, empty for none
    quint32 foreColor = ListColor::WindowText;
    QList<ListCell> cells;  // cells[0] is sub-item 1 (column 2)
};

// A report-style list: columns, rows in a fixed order, one selected row.
// The list owns its rows and is a Qt table model, so a view shows it
// directly: column 0 is the row's text, column n its sub-item n.
// Sub-items are numbered from 1 as in the list views the program was
// designed around.
//
// Rows are only ever appended at the end, so the order of the rows is the
// order in which they were appended. That lets the list keep, for the rows'
// user data and for the user data of one chosen sub-item, the rows in which
// each value occurs, and answer "first row whose ... is X" without a scan:
// the job list is the queue and is asked for a printer's first job at every
// dispatcher tick.
//
// The job list may hold a very long queue, and a print removes its front row:
// a removed row leaves a dead slot behind instead of shifting the rows after
// it, and the dead slots are dropped once they outnumber the live rows. Every
// access by position, removal and lookup costs O(log n).
class ReportList : public ListModel {
    Q_OBJECT
public:
    explicit ReportList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Keep an index on the user data of sub-item n (1-based); 0 for none.
    // Built at once from the present rows.
    void setIndexedSubItem(int n);
    int indexedSubItem() const { return indexedSubItem_; }

    // Rows.
    int count() const override { return int(positions_.live()); }
    const ListRow& row(int position) const;
    // Appends a row at the end and returns its position.
    int append(ListRow row = {});
    // Removes the row at a position. A position or sub-item outside the list
    // raises Failure kIndexOutOfBounds, here and in every accessor below.
    void removeAt(int position);
    // Removes the rows at the given positions (ascending, each once), each
    // run of neighbouring rows with one notification, as views handle a
    // whole queue going far better than row by row. Positions are checked
    // before anything is removed.
    void removePositions(const std::vector<int>& positions);
    void clear();

    // A number of the row at a position that no other row of this list is
    // given while the program runs, so that a row can be known again after
    // others have come and gone, also one with the same texts.
    quint64 serialAt(int position) const;
    // The position of the row with that number; -1 when it has been removed.
    int positionOfSerial(quint64 serial) const;

    // First row whose user data equals tag (exact text comparison); -1 for none.
    int findByTag(const QString& tag) const;
    // First row whose indexed sub-item has user data equal to tag; -1 for none
    // (and -1 when no sub-item is indexed).
    int findFirstBySubItemTag(const QString& tag) const;

    // Row edits; each keeps the indexes in step.
    void setRowText(int position, const QString& text);
    void setRowKey(int position, const QString& key);
    void setRowTag(int position, const QString& tag);
    void setRowSmallIcon(int position, const QString& key);
    void setRowForeColor(int position, quint32 color);
    // Cell edits; n is 1-based and must name an existing cell.
    void clearCells(int position);
    void addCell(int position, const ListCell& cell);
    const ListCell& cell(int position, int n) const;
    void setCellText(int position, int n, const QString& text);
    void setCellTag(int position, int n, const QString& tag);
    void setCellReportIcon(int position, int n, const QString& key);
    void setCellForeColor(int position, int n, quint32 color);

private:
    struct Entry {
        quint64 seq;
        ListRow row;
        bool live = true;
    };
    using Index = QHash<QString, std::set<quint64>>;

    Entry& at(int position);
    const Entry& at(int position) const;
    ListCell& cellAt(int position, int n);
    int positionOfSeq(quint64 seq) const;
    int firstIn(const Index& index, const QString& tag) const;
    static void indexAdd(Index& index, const QString& tag, quint64 seq);
    static void indexRemove(Index& index, const QString& tag, quint64 seq);
    const QString* indexedTag(const Entry& e) const;
    void rebuildCellIndex();
    // Marks a live row dead and drops it from the indexes.
    void bury(Entry& e, std::size_t slot);

    // Every slot ever appended since the last compaction, in order; the
    // sequence numbers rise along it, dead slots included.
    std::vector<Entry> rows_;
    RowPositions positions_;
    quint64 nextSeq_ = 1;
    int indexedSubItem_ = 0;
    Index byTag_;
    Index bySubItemTag_;
};
