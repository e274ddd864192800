#pragma once
#include <QtGlobal>

class QComboBox;

// The 32-bit item data of the selected entry; the default when nothing is
// selected, or the data is not a number.
qint32 GetComboItemData(const QComboBox* combo, qint32 defaultValue);
// Index of the first entry from max(start, 0) on whose item data is value;
// the default when there is none.
qint32 FindComboItemData(const QComboBox* combo, qint32 start, qint32 value, qint32 defaultValue);
