#include "core/report_list.h"

#include <algorithm>

ReportList::ReportList(QObject* parent) : ListModel(parent) {}

QVariant ReportList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() >= count() || index.column() >= columnCount())
        return {};
    const ListRow& r = at(index.row()).row;
    const int n = index.column();
    if (n == 0) {
        switch (role) {
        case Qt::DisplayRole: return r.text;
        case IconKeyRole: return r.smallIcon;
        case ForeColorRole: return r.foreColor;
        case KeyRole: return r.key;
        case TagRole: return r.tag;
        default: return {};
        }
    }
    // A column past the row's last cell shows nothing.
    if (n > r.cells.size()) return {};
    const ListCell& c = r.cells[n - 1];
    switch (role) {
    case Qt::DisplayRole: return c.text;
    case IconKeyRole: return c.reportIcon;
    case ForeColorRole: return c.foreColor;
    case KeyRole: return c.key;
    case TagRole: return c.tag;
    default: return {};
    }
}

// Zero or less turns the cell index off. Changing the number makes the old entries useless, so the
// index is built anew from the live rows.
void ReportList::setIndexedSubItem(int n) {
    indexedSubItem_ = n > 0 ? n : 0;
    rebuildCellIndex();
}

// The range check counts live rows only, and slotAt then skips the dead slots. The reference holds
// until rows_ is next changed.
ReportList::Entry& ReportList::at(int position) {
    if (position < 0 || position >= count()) outOfBounds();
    return rows_[positions_.slotAt(size_t(position))];
}

const ReportList::Entry& ReportList::at(int position) const {
    if (position < 0 || position >= count()) outOfBounds();
    return rows_[positions_.slotAt(size_t(position))];
}

const ListRow& ReportList::row(int position) const { return at(position).row; }

ListCell& ReportList::cellAt(int position, int n) {
    ListRow& r = at(position).row;
    if (n < 1 || n > r.cells.size()) outOfBounds();
    return r.cells[n - 1];
}

const ListCell& ReportList::cell(int position, int n) const {
    const ListRow& r = at(position).row;
    if (n < 1 || n > r.cells.size()) outOfBounds();
    return r.cells[n - 1];
}

// Null when the index is off or the row has too few cells; such a row is simply not in the cell
// index. The pointer refers into the entry and is void once its cells change.
const QString* ReportList::indexedTag(const Entry& e) const {
    if (indexedSubItem_ < 1 || indexedSubItem_ > e.row.cells.size()) return nullptr;
    return &e.row.cells[indexedSubItem_ - 1].tag;
}

// Appended rows carry the highest sequence number so far, so the end is the
// right place in nearly every call, and a long list of rows with one tag (one
// workstation's jobs) is not searched from its root each time.
void ReportList::indexAdd(Index& index, const QString& tag, quint64 seq) {
    std::set<quint64>& seqs = index[tag];
    seqs.insert(seqs.end(), seq);
}

// Needs the tag under which the row was entered, so callers remove before they overwrite it. A tag
// without rows left is dropped, which keeps the index from growing with tags no longer in use.
void ReportList::indexRemove(Index& index, const QString& tag, quint64 seq) {
    auto it = index.find(tag);
    if (it == index.end()) return;
    it->erase(seq);
    if (it->empty()) index.erase(it);
}

// Dead entries are skipped; their slots may still be in rows_.
void ReportList::rebuildCellIndex() {
    bySubItemTag_.clear();
    for (const Entry& e : rows_)
        if (const QString* t = e.live ? indexedTag(e) : nullptr) indexAdd(bySubItemTag_, *t, e.seq);
}

// Rows are appended with rising sequence numbers and never reordered, so the
// slots are sorted by them.
int ReportList::positionOfSeq(quint64 seq) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), seq,
                               [](const Entry& e, quint64 s) { return e.seq < s; });
    // Holds because bury takes a row out of both indexes before it is marked dead.
    Q_ASSERT(it != rows_.end() && it->seq == seq && it->live);
    return int(positions_.positionOf(size_t(it - rows_.begin())));
}

quint64 ReportList::serialAt(int position) const { return at(position).seq; }

int ReportList::positionOfSerial(quint64 serial) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), serial,
                               [](const Entry& e, quint64 s) { return e.seq < s; });
    if (it == rows_.end() || it->seq != serial || !it->live) return -1;
    return int(positions_.positionOf(size_t(it - rows_.begin())));
}

// The smallest sequence number belongs to the topmost row with that tag, so duplicates resolve to
// the first one shown.
int ReportList::firstIn(const Index& index, const QString& tag) const {
    auto it = index.constFind(tag);
    if (it == index.constEnd() || it->empty()) return -1;
    return positionOfSeq(*it->begin());
}

int ReportList::append(ListRow row) {
    const int position = count();
    beginInsertRows({}, position, position);
    Entry e{nextSeq_++, std::move(row)};
    indexAdd(byTag_, e.row.tag, e.seq);
    // Done before the move below, which would leave the entry's tags empty.
    if (const QString* t = indexedTag(e)) indexAdd(bySubItemTag_, *t, e.seq);
    rows_.push_back(std::move(e));
    positions_.append();
    endInsertRows();
    return position;
}

// The indexes are cleared first, while the row still has its tags. Emptying the row then frees its
// contents, though the slot remains until dropDeadSlots.
void ReportList::bury(Entry& e, std::size_t slot) {
    indexRemove(byTag_, e.row.tag, e.seq);
    if (const QString* t = indexedTag(e)) indexRemove(bySubItemTag_, *t, e.seq);
    e.live = false;
    e.row = ListRow{};
    positions_.kill(slot);
}

void ReportList::removeAt(int position) { removePositions({position}); }

void ReportList::removePositions(const std::vector<int>& positions) {
    removeRuns(positions, [this](int p) {
        const std::size_t slot = positions_.slotAt(size_t(p));
        bury(rows_[slot], slot);
    });
    DropDeadSlots(rows_, positions_);
}

void ReportList::clear() {
    const bool hadSelection = selected() != -1;
    if (count() > 0) {
        beginRemoveRows({}, 0, count() - 1);
        rows_.clear();
        positions_.reset(0);
        byTag_.clear();
        bySubItemTag_.clear();
        dropSelection();
        endRemoveRows();
    }
    if (hadSelection) emit selectionChanged(-1);
}

int ReportList::findByTag(const QString& tag) const { return firstIn(byTag_, tag); }

int ReportList::findFirstBySubItemTag(const QString& tag) const {
    if (indexedSubItem_ == 0) return -1;
    return firstIn(bySubItemTag_, tag);
}

void ReportList::setRowText(int position, const QString& text) {
    at(position).row.text = text;
    rowChanged(position);
}

void ReportList::setRowKey(int position, const QString& key) {
    at(position).row.key = key;
    rowChanged(position);
}

// The row keeps its sequence number, so among rows with the new tag it ranks by its place in the
// list, not by when it was tagged.
void ReportList::setRowTag(int position, const QString& tag) {
    Entry& e = at(position);
    indexRemove(byTag_, e.row.tag, e.seq);
    e.row.tag = tag;
    indexAdd(byTag_, tag, e.seq);
    rowChanged(position);
}

void ReportList::setRowSmallIcon(int position, const QString& key) {
    at(position).row.smallIcon = key;
    rowChanged(position);
}

void ReportList::setRowForeColor(int position, quint32 color) {
    at(position).row.foreColor = color;
    rowChanged(position);
}

void ReportList::clearCells(int position) {
    Entry& e = at(position);
    // Must come before the clear, which destroys the tag needed to find the index entry.
    if (const QString* t = indexedTag(e)) indexRemove(bySubItemTag_, *t, e.seq);
    e.row.cells.clear();
    rowChanged(position);
}

void ReportList::addCell(int position, const ListCell& cell) {
    Entry& e = at(position);
    e.row.cells.append(cell);
    // Only the cell that lands on the indexed number is entered. The size is at least 1 here, so a
    // disabled index (0) never matches.
    if (e.row.cells.size() == indexedSubItem_) indexAdd(bySubItemTag_, cell.tag, e.seq);
    rowChanged(position);
}

void ReportList::setCellText(int position, int n, const QString& text) {
    cellAt(position, n).text = text;
    rowChanged(position);
}

void ReportList::setCellTag(int position, int n, const QString& tag) {
    ListCell& c = cellAt(position, n);
    // The index is changed while c.tag still holds the old tag; the other cells are not indexed.
    if (n == indexedSubItem_) {
        const quint64 seq = at(position).seq;
        indexRemove(bySubItemTag_, c.tag, seq);
        indexAdd(bySubItemTag_, tag, seq);
    }
    c.tag = tag;
    rowChanged(position);
}

void ReportList::setCellReportIcon(int position, int n, const QString& key) {
    cellAt(position, n).reportIcon = key;
    rowChanged(position);
}

void ReportList::setCellForeColor(int position, int n, quint32 color) {
    cellAt(position, n).foreColor = color;
    rowChanged(position);
}
