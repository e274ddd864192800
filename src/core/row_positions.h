#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

// Positions among the live slots of a sequence that only grows at its end
// and whose slots die one by one: a list that removes a row only marks its
// slot dead, so removing a row never shifts the rows behind it. Finding the
// slot at a position and the position of a slot both take O(log n), through
// a Fenwick tree of the live counts.
class RowPositions {
public:
    std::size_t size() const { return tree_.size() - 1; }
    std::size_t live() const { return live_; }
    std::size_t dead() const { return size() - live_; }

    // A new live slot at the end.
    void append();
    // The slot must be live.
    void kill(std::size_t slot);
    // Drops the last slot, which must be dead: no node of a slot before it
    // counts it.
    void dropLastDead();
    // The slot of the live row at position (0-based, below live()).
    std::size_t slotAt(std::size_t position) const;
    // The number of live slots before slot.
    std::size_t positionOf(std::size_t slot) const;
    // n slots, all live (after the dead ones were dropped).
    void reset(std::size_t n);

private:
    static std::size_t lowBit(std::size_t i) { return i & (~i + 1); }
    std::size_t prefix(std::size_t count) const;

    // 1-based: tree_[i] counts the live slots among slots (i - lowBit(i), i].
    std::vector<std::size_t> tree_{0};
    std::size_t live_ = 0;
};

// Dead slots cost a little on every access; once they outnumber the live rows
// they are dropped in one pass, which keeps each removal O(log n) on average.
// Positions do not change. True when slots were dropped.
template <class Entry>
bool DropDeadSlots(std::vector<Entry>& entries, RowPositions& positions) {
    if (positions.dead() <= positions.live()) return false;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.live; }), entries.end());
    positions.reset(entries.size());
    return true;
}
