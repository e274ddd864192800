#include "core/report_list.h"

#include "core/error.h"

#include <algorithm>

namespace {
[[noreturn]] void outOfBounds() {
    throw Failure(ReportList::kIndexOutOfBounds, QStringLiteral("Index out of bounds"));
}
}  // namespace

ReportList::ReportList(QObject* parent) : QObject(parent) {}

void ReportList::setIndexedSubItem(int n) {
    indexedSubItem_ = n > 0 ? n : 0;
    rebuildCellIndex();
}

void ReportList::clearColumns() {
    columns_.clear();
    emit columnsChanged();
}

void ReportList::addColumn(const QString& text, float width) {
    columns_.append(ListColumn{text, width});
    emit columnsChanged();
}

ReportList::Entry& ReportList::at(int position) {
    if (position < 0 || position >= count()) outOfBounds();
    return rows_[size_t(position)];
}

const ReportList::Entry& ReportList::at(int position) const {
    if (position < 0 || position >= count()) outOfBounds();
    return rows_[size_t(position)];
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

const QString* ReportList::indexedTag(const Entry& e) const {
    if (indexedSubItem_ < 1 || indexedSubItem_ > e.row.cells.size()) return nullptr;
    return &e.row.cells[indexedSubItem_ - 1].tag;
}

void ReportList::indexAdd(Index& index, const QString& tag, quint64 seq) { index[tag].insert(seq); }

void ReportList::indexRemove(Index& index, const QString& tag, quint64 seq) {
    auto it = index.find(tag);
    if (it == index.end()) return;
    it->erase(seq);
    if (it->empty()) index.erase(it);
}

void ReportList::rebuildCellIndex() {
    bySubItemTag_.clear();
    for (const Entry& e : rows_)
        if (const QString* t = indexedTag(e)) indexAdd(bySubItemTag_, *t, e.seq);
}

// Rows are appended with rising sequence numbers and never reordered, so the
// vector is sorted by them.
int ReportList::positionOfSeq(quint64 seq) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), seq,
                               [](const Entry& e, quint64 s) { return e.seq < s; });
    return int(it - rows_.begin());
}

int ReportList::firstIn(const Index& index, const QString& tag) const {
    auto it = index.constFind(tag);
    if (it == index.constEnd() || it->empty()) return -1;
    return positionOfSeq(*it->begin());
}

int ReportList::append(const ListRow& row) {
    Entry e{nextSeq_++, row};
    indexAdd(byTag_, e.row.tag, e.seq);
    if (const QString* t = indexedTag(e)) indexAdd(bySubItemTag_, *t, e.seq);
    rows_.push_back(std::move(e));
    const int position = count() - 1;
    emit rowAppended(position);
    return position;
}

void ReportList::removeAt(int position) {
    Entry& e = at(position);
    indexRemove(byTag_, e.row.tag, e.seq);
    if (const QString* t = indexedTag(e)) indexRemove(bySubItemTag_, *t, e.seq);
    rows_.erase(rows_.begin() + position);
    // The selection stays on the same row; a removed selected row leaves none.
    const int before = selected_;
    if (selected_ == position) selected_ = -1;
    else if (selected_ > position) --selected_;
    emit rowRemoved(position);
    if (selected_ != before) emit selectionChanged(selected_);
}

void ReportList::clear() {
    rows_.clear();
    byTag_.clear();
    bySubItemTag_.clear();
    const bool hadSelection = selected_ != -1;
    selected_ = -1;
    emit cleared();
    if (hadSelection) emit selectionChanged(-1);
}

int ReportList::findByTag(const QString& tag) const { return firstIn(byTag_, tag); }

int ReportList::findFirstBySubItemTag(const QString& tag) const {
    if (indexedSubItem_ == 0) return -1;
    return firstIn(bySubItemTag_, tag);
}

void ReportList::setRowText(int position, const QString& text) {
    at(position).row.text = text;
    emit rowChanged(position);
}

void ReportList::setRowKey(int position, const QString& key) {
    at(position).row.key = key;
    emit rowChanged(position);
}

void ReportList::setRowTag(int position, const QString& tag) {
    Entry& e = at(position);
    indexRemove(byTag_, e.row.tag, e.seq);
    e.row.tag = tag;
    indexAdd(byTag_, tag, e.seq);
    emit rowChanged(position);
}

void ReportList::setRowSmallIcon(int position, const QString& key) {
    at(position).row.smallIcon = key;
    emit rowChanged(position);
}

void ReportList::setRowForeColor(int position, quint32 color) {
    at(position).row.foreColor = color;
    emit rowChanged(position);
}

void ReportList::clearCells(int position) {
    Entry& e = at(position);
    if (const QString* t = indexedTag(e)) indexRemove(bySubItemTag_, *t, e.seq);
    e.row.cells.clear();
    emit rowChanged(position);
}

void ReportList::addCell(int position, const ListCell& cell) {
    Entry& e = at(position);
    e.row.cells.append(cell);
    if (e.row.cells.size() == indexedSubItem_) indexAdd(bySubItemTag_, cell.tag, e.seq);
    emit rowChanged(position);
}

void ReportList::setCellText(int position, int n, const QString& text) {
    cellAt(position, n).text = text;
    emit rowChanged(position);
}

void ReportList::setCellTag(int position, int n, const QString& tag) {
    ListCell& c = cellAt(position, n);
    if (n == indexedSubItem_) {
        const quint64 seq = at(position).seq;
        indexRemove(bySubItemTag_, c.tag, seq);
        indexAdd(bySubItemTag_, tag, seq);
    }
    c.tag = tag;
    emit rowChanged(position);
}

void ReportList::setCellReportIcon(int position, int n, const QString& key) {
    cellAt(position, n).reportIcon = key;
    emit rowChanged(position);
}

void ReportList::setCellForeColor(int position, int n, quint32 color) {
    cellAt(position, n).foreColor = color;
    emit rowChanged(position);
}

void ReportList::setSelected(int position) {
    if (position < -1 || position >= count()) outOfBounds();
    if (position == selected_) return;
    selected_ = position;
    emit selectionChanged(position);
}
