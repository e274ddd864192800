/*
 * Reads the data of combo box entries as 32-bit numbers; an entry whose data does not fit yields
 * the default in one lookup and is passed over in the other.
 */
#include "ui/combo_items.h"

#include <QComboBox>
#include <limits>

namespace {

bool ItemData(const QComboBox* combo, int index, qint32& value) {
    bool ok = false;
    // Read as 64 bits so the range can be tested before narrowing: 2147483648 is refused instead
    // of becoming a negative number.
    const qlonglong n = combo->itemData(index).toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    value = qint32(n);
    return true;
}

}  // namespace

qint32 GetComboItemData(const QComboBox* combo, qint32 defaultValue) {
    if (!combo || combo->currentIndex() < 0)
        return defaultValue;
    qint32 value = 0;
    return ItemData(combo, combo->currentIndex(), value) ? value : defaultValue;
}

qint32 FindComboItemData(const QComboBox* combo, qint32 start, qint32 value, qint32 defaultValue) {
    if (!combo)
        return defaultValue;
    // Passing the last hit plus 1 as start finds the next one.
    for (int i = qMax(start, 0); i < combo->count(); ++i) {
        qint32 data = 0;
        if (ItemData(combo, i, data) && data == value)
            return i;
    }
    return defaultValue;
}
