/*
 * Keeps the queue's rows in slots, in the order they were appended, and answers by position, by
 * Id, by printer or by serial. A removed row stays behind as a dead slot until it is trimmed or
 * compacted away; positions_ translates between the positions callers see and the slots. The
 * serial numbers (seq) rise along the slots and are not given out twice, so a binary search finds
 * a row by serial, and the per-printer lists can hold serials that outlive their rows. Names are
 * packed into one buffer per row, while printer and format texts are stored once in texts_ and
 * referred to by index.
 */
#include "core/job_list.h"

#include "core/texts.h"

#include <algorithm>

namespace {

enum Name { JobName, Workstation, User };

// Tests for one byte a character, so Latin-1 letters above ASCII still count as narrow.
bool FitsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

}  // namespace

JobList::JobList(QObject* parent) : ListModel(parent) {}

JobList::Entry& JobList::at(int position) {
    if (position < 0 || position >= count()) outOfBounds();
    return rows_[positions_.slotAt(size_t(position))];
}

const JobList::Entry& JobList::at(int position) const {
    if (position < 0 || position >= count()) outOfBounds();
    return rows_[positions_.slotAt(size_t(position))];
}

// Index 0 stands for the empty text, and printerText() reads texts_[0] for it, so that entry has
// to exist and stay empty. Entries are not removed, not even by clear(), which keeps the indexes
// held by rows valid.
quint32 JobList::shared(const QString& text) {
    if (text.isEmpty()) return 0;
    auto it = textIndex_.constFind(text);
    if (it != textIndex_.constEnd()) return *it;
    const quint32 n = quint32(texts_.size());
    texts_.append(text);
    textIndex_.insert(text, n);
    return n;
}

// The three names in one allocation, one byte a character when they can.
JobList::Entry JobList::make(const JobRow& row) {
    Entry e;
    e.seq = nextSeq_++;
    e.id = row.id;
    e.printer = row.printer;
    e.copies = row.copies;
    e.printerText = shared(row.printerText);
    // Without a user the format index is 0, and stationText() then shows the workstation alone.
    e.stationFormat = row.user.isEmpty() ? 0 : shared(row.stationFormat);
    e.nameLength = quint32(row.jobName.size());
    e.stationLength = quint32(row.workstation.size());
    // Only the first two lengths are stored; the user is whatever remains. "Job", "WS1", "Bo" pack
    // to "JobWS1Bo" with lengths 3 and 3, so the user starts at 6 and has 8 - 6 = 2 characters.
    const QString all = row.jobName + row.workstation + row.user;
    e.wide = !FitsLatin1(all);
    e.packed = e.wide ? QByteArray(reinterpret_cast<const char*>(all.utf16()), all.size() * 2) : all.toLatin1();
    e.packed.squeeze();
    return e;
}

void JobList::push(Entry e) {
    // Removed rows at the end go first: an Id freed by deleting the newest
    // jobs is given again, and the Ids still rise along the slots.
    while (!rows_.empty() && !rows_.back().live) {
        rows_.pop_back();
        // The printer's list may still hold the dropped row's serial; liveSlotOfSeq() then finds
        // no such row and answers -1, just as for a dead one.
        positions_.dropLastDead();
    }
    // An equal or smaller Id, such as 7 after 9, ends the binary search in findById(); the flag
    // comes back only when clear() empties a list that has rows.
    if (!rows_.empty() && e.id <= rows_.back().id) idsRise_ = false;
    // Has to come before the move of e below.
    byPrinter_[e.printer].seqs.push_back(e.seq);
    rows_.push_back(std::move(e));
    positions_.append();
}

int JobList::append(const JobRow& row) {
    const int position = count();
    Entry e = make(row);
    beginInsertRows({}, position, position);
    push(std::move(e));
    endInsertRows();
    return position;
}

void JobList::append(const std::vector<JobRow>& rows) {
    // An empty batch would announce a range whose last row lies before its first, which the model
    // protocol forbids.
    if (rows.empty()) return;
    std::vector<Entry> made;
    made.reserve(rows.size());
    for (const JobRow& r : rows) made.push_back(make(r));
    const int first = count();
    beginInsertRows({}, first, first + int(made.size()) - 1);
    for (Entry& e : made) push(std::move(e));
    endInsertRows();
}

void JobList::removeAt(int position) { removePositions({position}); }

void JobList::removePositions(const std::vector<int>& positions) {
    removeRuns(positions, [this](int p) {
        const std::size_t slot = positions_.slotAt(size_t(p));
        Entry& e = rows_[slot];
        // The printer's rows are looked past lazily.
        e.live = false;
        // The slot may stay for a while, so its names are freed now. The Id and seq remain,
        // because the binary searches still compare them.
        e.packed = QByteArray();
        if (!reasons_.isEmpty()) reasons_.remove(e.seq);
        positions_.kill(slot);
    });
    // The per-printer lists hold serials, not slots, so compaction does not falsify them; the
    // rebuild sheds serials whose rows are gone.
    if (DropDeadSlots(rows_, positions_)) rebuildPrinterRows();
}

void JobList::clear() {
    const bool hadSelection = selected() != -1;
    if (count() > 0) {
        beginRemoveRows({}, 0, count() - 1);
        rows_.clear();
        positions_.reset(0);
        byPrinter_.clear();
        reasons_.clear();
        idsRise_ = true;
        dropSelection();
        endRemoveRows();
    }
    // Sent after the removal is complete, so that a receiver finds the list already empty.
    if (hadSelection) emit selectionChanged(-1);
}

void JobList::rebuildPrinterRows() {
    byPrinter_.clear();
    // Walking the slots in order keeps each printer's serials ascending, which the binary search
    // in setAside() relies on.
    for (const Entry& e : rows_)
        if (!e.aside) byPrinter_[e.printer].seqs.push_back(e.seq);
}

qsizetype JobList::liveSlotOfSeq(quint64 seq) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), seq, [](const Entry& e, quint64 s) { return e.seq < s; });
    if (it == rows_.end() || it->seq != seq || !it->live) return -1;
    return it - rows_.begin();
}

// Although const, it advances the printer's head. With serials 4, 7, 9 and 4 removed, head moves
// to 1 and the position of 7 is returned; the next call starts at 7.
int JobList::findFirstForPrinter(qint32 printer) const {
    auto it = byPrinter_.find(printer);
    if (it == byPrinter_.end()) return -1;
    PrinterRows& rows = *it;
    // Removed rows at the front are passed over once and for all.
    while (rows.head < rows.seqs.size()) {
        const qsizetype slot = liveSlotOfSeq(rows.seqs[rows.head]);
        if (slot >= 0) {
            // The passed part is cut off only when it is over 64 entries and over half the list,
            // so the cost of shifting is spread over many removals: head 65 is cut at 129 entries,
            // not at 130.
            if (rows.head > 64 && rows.head * 2 > rows.seqs.size()) {
                rows.seqs.erase(rows.seqs.begin(), rows.seqs.begin() + qsizetype(rows.head));
                rows.head = 0;
            }
            return int(positions_.positionOf(size_t(slot)));
        }
        ++rows.head;
    }
    // No live row is left for this printer; push() creates the entry again when needed.
    byPrinter_.erase(it);
    return -1;
}

int JobList::findById(qint32 id) const {
    // Dead slots keep their Ids and so take part in the order; a hit on one means the job is gone.
    if (idsRise_) {
        auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](const Entry& e, qint32 v) { return e.id < v; });
        if (it == rows_.end() || it->id != id || !it->live) return -1;
        return int(positions_.positionOf(size_t(it - rows_.begin())));
    }
    for (int p = 0; p < count(); ++p)
        if (at(p).id == id) return p;
    return -1;
}

QString JobList::name(const Entry& e, int which) const {
    // Offsets and lengths count UTF-16 units, not bytes; a wide buffer holds two bytes for each.
    const qsizetype from = which == JobName ? 0 : which == Workstation ? e.nameLength : e.nameLength + e.stationLength;
    const qsizetype total = e.wide ? e.packed.size() / 2 : e.packed.size();
    const qsizetype length = which == JobName ? e.nameLength : which == Workstation ? e.stationLength : total - from;
    if (e.wide) return QString(reinterpret_cast<const QChar*>(e.packed.constData()) + from, length);
    return QString::fromLatin1(e.packed.constData() + from, length);
}

QString JobList::rowText(const Entry& e) const { return QString::number(e.id) + u' ' + name(e, JobName); }

QString JobList::stationText(const Entry& e) const {
    if (e.stationFormat == 0) return name(e, Workstation);
    return FillArgList(texts_[e.stationFormat], {name(e, User), name(e, Workstation)});
}

QString JobList::stationTag(const Entry& e) const { return name(e, Workstation) + u'|' + name(e, User); }

qint32 JobList::id(int position) const { return at(position).id; }

qint32 JobList::printer(int position) const { return at(position).printer; }

QString JobList::stationTag(int position) const { return stationTag(at(position)); }

// Only cells 1 to 3 exist here; the first column is the row's own text, key and tag.
ListCell JobList::cell(int position, int n) const {
    const Entry& e = at(position);
    switch (n) {
    case 1: return ListCell{QString::number(e.copies), QStringLiteral("S1"), {}, {}, foreColor(e)};
    case 2: {
        const QString number = QString::number(e.printer);
        return ListCell{printerText(e), u'P' + number, number, {}, foreColor(e)};
    }
    case 3: {
        const QString tag = stationTag(e);
        return ListCell{stationText(e), QStringLiteral("UW|") + tag, tag, {}, foreColor(e)};
    }
    default: outOfBounds();
    }
}

ListRow JobList::row(int position) const {
    const Entry& e = at(position);
    const QString id = QString::number(e.id);
    ListRow r;
    r.text = rowText(e);
    r.key = u'J' + id;
    r.tag = id;
    r.foreColor = foreColor(e);
    r.cells = {cell(position, 1), cell(position, 2), cell(position, 3)};
    return r;
}

// Builds just the one value a view asks for. The texts, keys and tags must stay the same as those
// from row() and cell(), but an index outside the list yields an empty value instead of
// outOfBounds().
QVariant JobList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() >= count() || index.column() >= columnCount())
        return {};
    const int n = index.column();
    if (n > 3) return {};
    const Entry& e = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (n) {
        case 0: return rowText(e);
        case 1: return QString::number(e.copies);
        case 2: return printerText(e);
        default: return stationText(e);
        }
    case IconKeyRole: return QString();
    case ForeColorRole: return foreColor(e);
    case KeyRole:
        switch (n) {
        case 0: return QString(u'J' + QString::number(e.id));
        case 1: return QStringLiteral("S1");
        case 2: return QString(u'P' + QString::number(e.printer));
        default: return QString(QStringLiteral("UW|") + stationTag(e));
        }
    case TagRole:
        switch (n) {
        case 0: return QString::number(e.id);
        case 1: return QString();
        case 2: return QString::number(e.printer);
        default: return stationTag(e);
        }
    default: return {};
    }
}

// An empty reason removes the entry, so reasons_ holds only rows that have one. No row change is
// announced here; setAside() does that itself.
void JobList::setReason(int position, const QString& reason) {
    const quint64 seq = at(position).seq;
    if (reason.isEmpty()) reasons_.remove(seq);
    else reasons_.insert(seq, reason);
}

QString JobList::reason(int position) const { return reasons_.value(at(position).seq); }

QString JobList::printerText(const Entry& e) const {
    if (!e.aside) return texts_[e.printerText];
    return texts_[e.printerText] + QStringLiteral(": ") + reasons_.value(e.seq);
}

quint32 JobList::foreColor(const Entry& e) const { return e.aside ? ListColor::GrayText : ListColor::WindowText; }

quint64 JobList::serialAt(int position) const { return at(position).seq; }

// A serial keeps naming the same job while positions shift: a job at position 3 is found at 2 once
// the row at 0 is removed, and -1 is returned once the job itself is gone.
int JobList::positionOfSerial(quint64 serial) const {
    const qsizetype slot = liveSlotOfSeq(serial);
    return slot < 0 ? -1 : int(positions_.positionOf(size_t(slot)));
}

bool JobList::isAside(int position) const { return at(position).aside; }

// The row keeps its place and still counts in the queue, but findFirstForPrinter() passes on to
// the printer's next job. Calling it again on such a row only replaces the reason.
void JobList::setAside(int position, const QString& reason) {
    Entry& e = at(position);
    setReason(position, reason);
    if (!e.aside) {
        e.aside = true;
        // Its printer's lookups no longer see it.
        auto it = byPrinter_.find(e.printer);
        if (it != byPrinter_.end()) {
            PrinterRows& rows = *it;
            auto found = std::lower_bound(rows.seqs.begin(), rows.seqs.end(), e.seq);
            if (found != rows.seqs.end() && *found == e.seq) {
                // Erasing an entry before head shifts the rest down by one; with head 3 and entry
                // 1 erased, an unchanged head would skip a waiting job.
                if (std::size_t(found - rows.seqs.begin()) < rows.head) --rows.head;
                rows.seqs.erase(found);
            }
        }
    }
    rowChanged(position);
}
