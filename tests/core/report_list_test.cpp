#include "core/error.h"
#include "core/report_list.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The job list's layout: the row's user data is the job number, sub-item 2
// carries the printer number.
ListRow jobRow(int id, int printer) {
    ListRow r;
    r.text = QString::number(id);
    r.key = QStringLiteral("J%1").arg(id);
    r.tag = QString::number(id);
    r.cells = {ListCell{QStringLiteral("1"), QStringLiteral("S1"), {}, {}, ListColor::WindowText},
               ListCell{QStringLiteral("p"), QStringLiteral("P%1").arg(printer), QString::number(printer),
                        {}, ListColor::WindowText}};
    return r;
}

int scanRowTag(const ReportList& l, const QString& tag) {
    for (int i = 0; i < l.count(); ++i)
        if (l.row(i).tag == tag) return i;
    return -1;
}

int scanCellTag(const ReportList& l, int n, const QString& tag) {
    for (int i = 0; i < l.count(); ++i)
        if (l.row(i).cells.size() >= n && l.row(i).cells[n - 1].tag == tag) return i;
    return -1;
}

}  // namespace

// The indexes must give the same answer as the front-to-back scan after any
// mix of appends, removals at any position, re-tagging and clears.
TEST(ReportList, IndexesAgreeWithScanOverRandomEdits) {
    std::mt19937 rng(20261219);
    ReportList list;
    list.setIndexedSubItem(2);
    int nextId = 1;
    for (int step = 0; step < 20000; ++step) {
        const int op = int(rng() % 100);
        if (op < 50 || list.count() == 0) {
            list.append(jobRow(nextId++, int(rng() % 7) - 1));  // -1..5, as stored jobs may be
        } else if (op < 90) {
            list.removeAt(int(rng() % unsigned(list.count())));
        } else if (op < 96) {
            const int p = int(rng() % unsigned(list.count()));
            if (list.row(p).cells.size() >= 2) list.setCellTag(p, 2, QString::number(int(rng() % 6)));
            list.setRowTag(p, QString::number(int(rng() % unsigned(nextId))));  // duplicates allowed
        } else if (op < 98) {
            const int p = int(rng() % unsigned(list.count()));
            list.clearCells(p);  // a row without its printer cell is in no printer's queue
            if (rng() % 2) {
                list.addCell(p, ListCell{});
                list.addCell(p, ListCell{{}, {}, QString::number(int(rng() % 6)), {}, 0});
            }
        } else if (op == 98 && rng() % 20 == 0) {
            list.clear();
        }
        if (step % 7 == 0) {
            for (int printer = -1; printer <= 6; ++printer) {
                const QString t = QString::number(printer);
                ASSERT_EQ(list.findFirstBySubItemTag(t), scanCellTag(list, 2, t)) << "step " << step;
            }
            const QString id = QString::number(int(rng() % unsigned(nextId)));
            ASSERT_EQ(list.findByTag(id), scanRowTag(list, id)) << "step " << step;
        }
    }
}

TEST(ReportList, IndexChosenAfterRowsExistCoversThem) {
    ReportList list;
    list.append(jobRow(7, 1));
    list.append(jobRow(3, 2));
    list.append(jobRow(2, 2));
    EXPECT_EQ(list.findFirstBySubItemTag(QStringLiteral("2")), -1);  // no index yet
    list.setIndexedSubItem(2);
    EXPECT_EQ(list.findFirstBySubItemTag(QStringLiteral("2")), 1);
    list.setIndexedSubItem(1);
    EXPECT_EQ(list.findFirstBySubItemTag(QStringLiteral("2")), -1);  // sub-item 1 holds no tags
}

// The selection follows its row when rows before it go, and is gone when its
// own row goes.
TEST(ReportList, SelectionFollowsRemovals) {
    ReportList list;
    for (int i = 1; i <= 4; ++i) list.append(jobRow(i, 1));
    int changes = 0;
    QObject::connect(&list, &ReportList::selectionChanged, [&] { ++changes; });
    list.setSelected(2);
    list.removeAt(3);
    EXPECT_EQ(list.selected(), 2);
    list.removeAt(0);
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(list.row(1).tag, QStringLiteral("3"));
    list.removeAt(1);
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(changes, 3);  // set, moved up, gone
    list.setSelected(0);
    list.clear();
    EXPECT_EQ(list.selected(), -1);
}

TEST(ReportList, OutOfRangeIsAFailureNotACrash) {
    ReportList list;
    list.append(jobRow(1, 1));
    auto expectFailure = [](auto&& f) {
        try {
            f();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& e) {
            EXPECT_EQ(e.number(), ReportList::kIndexOutOfBounds);
        }
    };
    expectFailure([&] { list.removeAt(1); });
    expectFailure([&] { list.removeAt(-1); });
    expectFailure([&] { list.row(5); });
    expectFailure([&] { list.setCellText(0, 3, QString()); });
    expectFailure([&] { list.cell(0, 0); });
    expectFailure([&] { list.setSelected(1); });
    EXPECT_EQ(list.count(), 1);
}
