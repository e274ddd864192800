#include "core/list_model.h"

#include "core/error.h"

void ListModel::outOfBounds() { throw Failure(kIndexOutOfBounds, QStringLiteral("Index out of bounds")); }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    if (role == Qt::DisplayRole) return columns_[section].text;
    if (role == WidthRole) return columns_[section].width;
    return {};
}

void ListModel::clearColumns() {
    if (columns_.isEmpty()) return;
    beginRemoveColumns({}, 0, int(columns_.size()) - 1);
    columns_.clear();
    endRemoveColumns();
}

void ListModel::addColumn(const QString& text, float width) {
    const int n = int(columns_.size());
    beginInsertColumns({}, n, n);
    columns_.append(ListColumn{text, width});
    endInsertColumns();
}

void ListModel::rowChanged(int position) {
    if (columns_.isEmpty()) return;
    emit dataChanged(index(position, 0), index(position, int(columns_.size()) - 1));
}

void ListModel::moveSelectionForRemoved(int first, int last) {
    if (selected_ < first) return;
    selected_ = selected_ <= last ? -1 : selected_ - (last - first + 1);
}

void ListModel::removeRuns(const std::vector<int>& positions, const std::function<void(int)>& bury) {
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] < 0 || positions[i] >= count() || (i > 0 && positions[i] <= positions[i - 1])) outOfBounds();
    const int before = selected_;
    for (size_t end = positions.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && positions[begin - 1] == positions[begin] - 1) --begin;
        const int first = positions[begin], last = positions[end - 1];
        beginRemoveRows({}, first, last);
        for (int p = last; p >= first; --p) bury(p);
        moveSelectionForRemoved(first, last);
        endRemoveRows();
        end = begin;
    }
    if (selected_ != before) emit selectionChanged(selected_);
}

void ListModel::setSelected(int position) {
    if (position < -1 || position >= count()) outOfBounds();
    if (position == selected_) return;
    selected_ = position;
    emit selectionChanged(position);
}
