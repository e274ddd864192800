#include "core/error.h"
#include "core/report_list.h"
#include "support/checked_model.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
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

// One step of a random mix of the edits the program makes to a list.
void randomEdit(ReportList& list, std::mt19937& rng, int& nextId) {
    const int op = int(rng() % 100);
    if (op < 50 || list.count() == 0) {
        list.append(jobRow(nextId++, int(rng() % 7) - 1));  // -1..5, as stored jobs may be
    } else if (op < 87) {
        list.removeAt(int(rng() % unsigned(list.count())));
    } else if (op < 90) {
        // Several rows at once, in runs and alone.
        std::vector<int> positions;
        for (int p = 0; p < list.count(); ++p)
            if (rng() % 3 == 0) positions.push_back(p);
        list.removePositions(positions);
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
        randomEdit(list, rng, nextId);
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

// Qt's model checker must find every change announced as views expect, with
// and without columns (the lists get theirs only at start-up).
TEST(ReportList, QtModelCheckerAcceptsEveryEdit) {
    std::mt19937 rng(7);
    ReportList list;
    list.setIndexedSubItem(2);
    CheckedModel::complaints.clear();
    CheckedModel checked(list);
    int nextId = 1;
    for (int step = 0; step < 300; ++step) randomEdit(list, rng, nextId);
    list.addColumn(QStringLiteral("Jobb"), 100);
    list.addColumn(QStringLiteral("Kopior"), 50);
    list.addColumn(QStringLiteral("Skrivare"), 100);
    for (int step = 0; step < 1500; ++step) {
        randomEdit(list, rng, nextId);
        if (step % 100 == 0) list.setSelected(list.count() > 0 ? list.count() - 1 : -1);
    }
    list.clearColumns();
    list.addColumn(QStringLiteral("Jobb"), 100);
    list.clear();
    EXPECT_TRUE(CheckedModel::complaints.isEmpty())
        << CheckedModel::complaints.mid(0, 5).join(QLatin1Char('\n')).toStdString();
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

// A view reads the model inside the notifications: before an insertion the
// new row must not be there yet, after it the row must be readable; before a
// removal the going row must still be readable.
TEST(ReportList, ViewsSeeRowsAroundInsertAndRemove) {
    ReportList list;
    list.addColumn(QStringLiteral("Jobb"), 100);
    list.addColumn(QStringLiteral("Kopior"), 50);
    QStringList seen;
    QObject::connect(&list, &QAbstractItemModel::rowsAboutToBeInserted, [&](const QModelIndex&, int first, int last) {
        seen << QStringLiteral("before insert %1-%2 of %3").arg(first).arg(last).arg(list.rowCount());
    });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int) {
        seen << QStringLiteral("inserted ") + list.index(first, 0).data().toString();
    });
    QObject::connect(&list, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int first, int last) {
        seen << QStringLiteral("removing %1-%2: ").arg(first).arg(last) + list.index(first, 0).data().toString();
    });
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int, int) { seen << QStringLiteral("left %1").arg(list.rowCount()); });
    list.append(jobRow(4, 1));
    list.append(jobRow(5, 2));
    list.removeAt(0);
    list.append(jobRow(6, 1));
    list.clear();
    list.clear();  // an empty list announces nothing
    EXPECT_EQ(seen, (QStringList{"before insert 0-0 of 0", "inserted 4", "before insert 1-1 of 1", "inserted 5",
                                 "removing 0-0: 4", "left 1", "before insert 1-1 of 1", "inserted 6",
                                 "removing 0-1: 5", "left 0"}));
}

// Column 0 is the row, column n its sub-item n; pictures and colours travel as
// keys and colour values, the header as text and width.
TEST(ReportList, CellsAndHeadersAsModelData) {
    ReportList list;
    list.addColumn(QStringLiteral("Skrivare"), 4200.5f);
    list.addColumn(QStringLiteral("Status"), 1710);
    list.addColumn(QStringLiteral("Extra"), 10);
    ListRow r;
    r.text = QStringLiteral("Lager");
    r.key = QStringLiteral("P2");
    r.tag = QStringLiteral("2");
    r.smallIcon = QStringLiteral("PType3");
    r.foreColor = ListColor::GrayText;
    r.cells = {ListCell{QStringLiteral("Passiv"), QStringLiteral("P2"), {}, QStringLiteral("Passiv"),
                        ListColor::GrayText}};
    list.append(r);

    const QModelIndex row = list.index(0, 0), status = list.index(0, 1), past = list.index(0, 2);
    EXPECT_EQ(row.data().toString(), QStringLiteral("Lager"));
    EXPECT_EQ(row.data(ReportList::IconKeyRole).toString(), QStringLiteral("PType3"));
    EXPECT_EQ(row.data(ReportList::TagRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(row.data(ReportList::ForeColorRole).toUInt(), ListColor::GrayText);
    EXPECT_EQ(status.data().toString(), QStringLiteral("Passiv"));
    EXPECT_EQ(status.data(ReportList::IconKeyRole).toString(), QStringLiteral("Passiv"));
    EXPECT_EQ(status.data(ReportList::KeyRole).toString(), QStringLiteral("P2"));
    EXPECT_FALSE(past.data().isValid());  // no sub-item 2
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Skrivare"));
    EXPECT_FLOAT_EQ(list.headerData(0, Qt::Horizontal, ReportList::WidthRole).toFloat(), 4200.5f);

    // A cell edit tells the view which row to redraw.
    QList<int> changedRows;
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changedRows << a.row() << b.row(); });
    list.setCellText(0, 1, QStringLiteral("Klar"));
    EXPECT_EQ(changedRows, (QList<int>{0, 0}));
    EXPECT_EQ(status.data().toString(), QStringLiteral("Klar"));
}

// Several rows go with one notification for each run of neighbours, the
// later runs first so that the positions given stay true; the selection
// follows its row.
TEST(ReportList, RemovingSeveralRowsAnnouncesEachRunOnce) {
    ReportList list;
    list.addColumn(QStringLiteral("Jobb"), 100);
    for (int i = 1; i <= 8; ++i) list.append(jobRow(i, 1));
    list.setSelected(6);
    QStringList seen;
    QObject::connect(&list, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int first, int last) {
        seen << QStringLiteral("%1-%2: ").arg(first).arg(last) + list.index(first, 0).data().toString();
    });
    QList<int> selections;
    QObject::connect(&list, &ReportList::selectionChanged, [&](int p) { selections << p; });

    list.removePositions({0, 1, 3, 4, 5});
    EXPECT_EQ(seen, (QStringList{"3-5: 4", "0-1: 1"}));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.row(1).tag, QStringLiteral("7"));
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(selections, QList<int>{1});

    // Positions out of order, repeated or outside the list remove nothing.
    for (const std::vector<int>& bad : {std::vector<int>{1, 0}, {0, 0}, {2, 3}, {-1}}) {
        EXPECT_THROW(list.removePositions(bad), Failure);
        EXPECT_EQ(list.count(), 3);
    }
    seen.clear();
    list.removePositions({});
    list.removePositions({1});
    EXPECT_EQ(seen, QStringList{"1-1: 7"});
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(list.findByTag(QStringLiteral("8")), 1);
}

// A queue of a hundred thousand jobs: taking rows off the front one by one
// and then removing the rest at once must not shift the rows behind them each
// time (that took minutes); the lookups stay right throughout.
TEST(ReportList, ARowIsKnownByItsSerialUntilItGoesAndNoOtherRowTakesIt) {
    ReportList list;
    list.append(jobRow(1, 1));
    const quint64 first = list.serialAt(0);
    list.append(jobRow(2, 1));
    const quint64 second = list.serialAt(1);
    list.removeAt(0);
    EXPECT_EQ(list.positionOfSerial(first), -1);
    EXPECT_EQ(list.positionOfSerial(second), 0);
    // The same row again, also after the list was emptied: a new serial.
    list.append(jobRow(1, 1));
    list.clear();
    list.append(jobRow(1, 1));
    EXPECT_EQ(list.positionOfSerial(second), -1);
    EXPECT_NE(list.serialAt(0), first);
    EXPECT_NE(list.serialAt(0), second);
    EXPECT_EQ(list.positionOfSerial(list.serialAt(0)), 0);
    // Found again after the removed rows' slots have been dropped.
    for (int i = 2; i <= 50; ++i) list.append(jobRow(i, 1));
    const quint64 last = list.serialAt(49);
    for (int i = 0; i < 45; ++i) list.removeAt(0);
    EXPECT_EQ(list.positionOfSerial(last), 4);
}

TEST(ReportList, LongQueuesShrinkWithoutShiftingTheirRows) {
    constexpr int kRows = 100000;
    ReportList list;
    list.setIndexedSubItem(2);
    for (int i = 1; i <= kRows; ++i) list.append(jobRow(i, 1 + i % 3));
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= kRows / 2; ++i) {
        ASSERT_EQ(list.row(0).tag, QString::number(i));
        list.removeAt(0);
    }
    EXPECT_EQ(list.findByTag(QString::number(kRows)), kRows / 2 - 1);
    EXPECT_EQ(list.findFirstBySubItemTag(QStringLiteral("2")), 1);  // job 50002
    std::vector<int> all(size_t(list.count()));
    for (size_t p = 0; p < all.size(); ++p) all[p] = int(p);
    list.removePositions(all);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.findFirstBySubItemTag(QStringLiteral("1")), -1);
    EXPECT_LT(clock.elapsed(), 10000) << clock.elapsed();
}
