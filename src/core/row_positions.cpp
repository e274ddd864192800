#include "core/row_positions.h"

#include <cassert>

std::size_t RowPositions::prefix(std::size_t count) const {
    std::size_t sum = 0;
    for (std::size_t i = count; i > 0; i -= lowBit(i)) sum += tree_[i];
    return sum;
}

void RowPositions::append() {
    const std::size_t i = tree_.size();
    // The new node covers the slots (i - lowBit(i), i]; all before i are counted already.
    tree_.push_back(1 + prefix(i - 1) - prefix(i - lowBit(i)));
    ++live_;
}

void RowPositions::kill(std::size_t slot) {
    assert(slot < size() && positionOf(slot + 1) != positionOf(slot));
    for (std::size_t i = slot + 1; i < tree_.size(); i += lowBit(i)) --tree_[i];
    --live_;
}

void RowPositions::dropLastDead() {
    assert(size() > 0 && positionOf(size() - 1) == live_);
    tree_.pop_back();
}

std::size_t RowPositions::slotAt(std::size_t position) const {
    assert(position < live_);
    // Nothing has died: every slot is live and is its own position.
    if (live_ == size()) return position;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    // Descend to the last node whose prefix holds at most `position` live slots.
    std::size_t at = 0, remaining = position;
    for (; step > 0; step /= 2) {
        const std::size_t next = at + step;
        if (next < tree_.size() && tree_[next] <= remaining) {
            at = next;
            remaining -= tree_[next];
        }
    }
    // Slot `at` (0-based) is the first whose count reaches position + 1.
    return at;
}

std::size_t RowPositions::positionOf(std::size_t slot) const {
    return live_ == size() ? slot : prefix(slot);
}

void RowPositions::reset(std::size_t n) {
    tree_.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) tree_[i] = lowBit(i);
    live_ = n;
}
