/*
 * Checks that reading and searching the numbers attached to combo box items falls back to the
 * caller's default when there is nothing usable.
 */
#include "ui/combo_items.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

TEST(ComboItems, ReadsAndFindsItemDataWithDefaults) {
    QComboBox combo;
    EXPECT_EQ(GetComboItemData(&combo, -1), -1);
    EXPECT_EQ(FindComboItemData(&combo, 0, 1, -7), -7);
    combo.addItem(QStringLiteral("COM1"), 1);
    combo.addItem(QStringLiteral("text"), QStringLiteral("x"));
    combo.addItem(QStringLiteral("COM4"), 4);
    combo.addItem(QStringLiteral("COM1 again"), 1);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(GetComboItemData(&combo, 0), 0);
    combo.setCurrentIndex(2);
    EXPECT_EQ(GetComboItemData(&combo, 0), 4);
    combo.setCurrentIndex(1);
    EXPECT_EQ(GetComboItemData(&combo, 9), 9);  // not a number

    struct Case {
        // The search includes the start row: from 3, value 1 is found at 3. A negative start
        // counts from row 0, and a start past the last row finds nothing.
        qint32 start, value, result;
    } cases[] = {{-5, 1, 0}, {0, 4, 2}, {1, 1, 3}, {3, 1, 3}, {4, 1, -1}, {0, 57600, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindComboItemData(&combo, c.start, c.value, -1), c.result) << c.start << " " << c.value;
}

}  // namespace
