/*
 * Drives JobList through its edits and compares the outcome with answers worked out separately. In
 * the random tests one list takes thousands of edits, judged by plain front-to-back scans or by
 * Qt's model checker; the fixed cases check cell texts, keys, tags and the reason kept with a row.
 * The caller owns the generator and nextId that RandomEdit advances, so one repeatable sequence
 * runs through a whole test.
 */
#include "core/error.h"
#include "core/job_list.h"
#include "support/checked_model.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The values follow from the numbers, so a row can be recognised: job 7 gets 2 copies and
// workstation WS3.
JobRow Job(qint32 id, qint32 printer, const QString& user = {}) {
    JobRow r;
    r.id = id;
    r.printer = printer;
    r.copies = 1 + id % 3;
    r.printerText = QStringLiteral("Skrivare %1").arg(printer);
    r.jobName = QStringLiteral("jobb %1").arg(id);
    r.workstation = QStringLiteral("WS%1").arg(id % 4);
    r.user = user;
    r.stationFormat = QStringLiteral("ARG#1 på ARG#2");
    return r;
}

// Reads the Ids by position, so it does not lean on the lookup it is compared with. When an Id is
// held twice, the row nearest the front wins.
int ScanId(const JobList& l, qint32 id) {
    for (int p = 0; p < l.count(); ++p)
        if (l.id(p) == id) return p;
    return -1;
}

int ScanPrinter(const JobList& l, qint32 printer) {
    for (int p = 0; p < l.count(); ++p)
        if (l.printer(p) == printer) return p;
    return -1;
}

// One step of a random mix of the edits the queue sees: jobs stored alone
// and in batches, prints removing a printer's first job, deletions anywhere
// and in runs, now and then an emptied queue, and Ids given again.
void RandomEdit(JobList& list, std::mt19937& rng, qint32& nextId) {
    // An empty list goes to the append whatever was drawn, which also keeps the modulo by count()
    // further down from dividing by zero.
    const int op = int(rng() % 100);
    if (op < 35 || list.count() == 0) {
        // A freed Id may be given again, which ends the rising Ids.
        const qint32 id = rng() % 50 == 0 && nextId > 3 ? nextId - 3 : nextId++;
        // Printers run from -1 to 5, so a job with a negative printer number is looked up too.
        list.append(Job(id, int(rng() % 7) - 1));
    } else if (op < 50) {
        // Zero to four jobs: appending an empty batch is part of the mix.
        std::vector<JobRow> batch;
        for (int i = int(rng() % 5); i > 0; --i) batch.push_back(Job(nextId++, int(rng() % 6)));
        list.append(batch);
    } else if (op < 75) {
        // A printer without jobs gives -1, and the step then changes nothing.
        const int p = list.findFirstForPrinter(int(rng() % 6));
        if (p >= 0) list.removeAt(p);
    } else if (op < 95) {
        list.removeAt(int(rng() % unsigned(list.count())));
    } else if (op < 98) {
        // Collected front to back, so the positions rise without repeats; neighbours that are both
        // picked form a run.
        std::vector<int> positions;
        for (int p = 0; p < list.count(); ++p)
            if (rng() % 3 == 0) positions.push_back(p);
        list.removePositions(positions);
    } else if (rng() % 10 == 0) {
        list.clear();
    }
}

}  // namespace

// The lookups must give what a front-to-back scan gives after any mix of
// edits, across the compactions that the removals set off.
TEST(JobList, LookupsAgreeWithScanOverRandomEdits) {
    // A fixed seed makes a failing step come back at the same number in the next run.
    std::mt19937 rng(20270101);
    JobList list;
    qint32 nextId = 1;
    for (int step = 0; step < 30000; ++step) {
        RandomEdit(list, rng, nextId);
        if (step % 5 == 0) {
            // Printer 6 is never given to a job, so each round also checks a lookup that must
            // miss.
            for (qint32 printer = -1; printer <= 6; ++printer)
                ASSERT_EQ(list.findFirstForPrinter(printer), ScanPrinter(list, printer)) << "step " << step;
            // The range is 0 to nextId, and neither end has been given to a job yet; Ids of
            // removed jobs come up as well.
            const qint32 id = qint32(rng() % unsigned(nextId + 1));
            ASSERT_EQ(list.findById(id), ScanId(list, id)) << "step " << step << " id " << id;
        }
    }
}

TEST(JobList, QtModelCheckerAcceptsEveryEditAndTheSelectionFollowsItsRow) {
    std::mt19937 rng(11);
    JobList list;
    // The complaints are shared by all checkers, so those of an earlier test must go before this
    // one starts. The first 200 edits then run without columns.
    CheckedModel::complaints.clear();
    CheckedModel checked(list);
    qint32 nextId = 1;
    for (int step = 0; step < 200; ++step) RandomEdit(list, rng, nextId);
    for (const char* column : {"Jobb", "Kopior", "Skrivare", "Arbetsstation"}) list.addColumn(column, 100);
    for (int step = 0; step < 1500; ++step) {
        // With more than two rows the middle one is never row 0, so removing row 0 must move the
        // selection and not end it: of 3 rows, position 1 is selected and becomes 0.
        if (step % 50 == 0 && list.count() > 2) {
            list.setSelected(list.count() / 2);
            const qint32 selectedId = list.id(list.selected());
            list.removeAt(0);
            ASSERT_EQ(list.id(list.selected()), selectedId) << "step " << step;
        }
        RandomEdit(list, rng, nextId);
    }
    list.clear();
    EXPECT_EQ(list.selected(), -1);
    EXPECT_TRUE(CheckedModel::complaints.isEmpty())
        << CheckedModel::complaints.mid(0, 5).join(QLatin1Char('\n')).toStdString();
}

// The cells are made from the compact row: names that need more than one byte
// a character, an empty user, and a separator or marker inside a name all come
// back as they went in.
TEST(JobList, CellsComeBackAsTheRowWasMade) {
    struct Case {
        QString jobName, workstation, user;
        QString rowText, station, stationTag;
    };
    // Without a user the workstation stands alone; otherwise the format is filled in. In the third
    // case the user's own ARG#2 must stay, and only the format's marker gives way to the empty
    // workstation.
    const Case cases[] = {
        {"Order", "LAGER01", "", "7 Order", "LAGER01", "LAGER01|"},
        {"Pall €5", "KONTOR", "anna", "7 Pall €5", "anna på KONTOR", "KONTOR|anna"},
        {"", "", "Ωmega|x ARG#2", "7 ", "Ωmega|x ARG#2 på ", "|Ωmega|x ARG#2"},
        {"å", "Ä", "ö", "7 å", "ö på Ä", "Ä|ö"},
    };
    JobList list;
    for (const char* column : {"Jobb", "Kopior", "Skrivare", "Arbetsstation"}) list.addColumn(column, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowText.toStdString());
        JobRow r = Job(7, 2, c.user);
        r.jobName = c.jobName;
        r.workstation = c.workstation;
        r.copies = 3;
        list.clear();
        list.append(r);
        const ListRow row = list.row(0);
        EXPECT_EQ(row.text, c.rowText);
        EXPECT_EQ(row.key, QStringLiteral("J7"));
        EXPECT_EQ(row.tag, QStringLiteral("7"));
        // Four columns make three cells, since column 0 is the row itself. The check must stop the
        // test here, because the lines below index the cells.
        ASSERT_EQ(row.cells.size(), 3);
        EXPECT_EQ(row.cells[0].text, QStringLiteral("3"));
        EXPECT_EQ(row.cells[1].text, QStringLiteral("Skrivare 2"));
        EXPECT_EQ(row.cells[1].key, QStringLiteral("P2"));
        EXPECT_EQ(row.cells[1].tag, QStringLiteral("2"));
        EXPECT_EQ(row.cells[2].text, c.station);
        EXPECT_EQ(row.cells[2].key, QStringLiteral("UW|") + c.stationTag);
        EXPECT_EQ(row.cells[2].tag, c.stationTag);
        EXPECT_EQ(list.stationTag(0), c.stationTag);
        // What a view reads is the same.
        for (int n = 0; n < 4; ++n) {
            const QModelIndex i = list.index(0, n);
            EXPECT_EQ(i.data().toString(), n == 0 ? row.text : row.cells[n - 1].text) << n;
            EXPECT_EQ(i.data(ListModel::KeyRole).toString(), n == 0 ? row.key : row.cells[n - 1].key) << n;
            EXPECT_EQ(i.data(ListModel::TagRole).toString(), n == 0 ? row.tag : row.cells[n - 1].tag) << n;
            EXPECT_EQ(i.data(ListModel::ForeColorRole).toUInt(), ListColor::WindowText);
        }
    }
    // Cells count from 1 to 3 and the only row is 0, so both calls reach just past the end.
    EXPECT_THROW(list.cell(0, 4), Failure);
    EXPECT_THROW(list.id(1), Failure);
}

TEST(JobList, AReasonBelongsToItsRowAndGoesWithIt) {
    JobList list;
    list.append({Job(1, 1), Job(2, 1), Job(3, 2)});
    // Job 2 gets the reason. It moves to position 0 when job 1 goes, and job 3, which takes that
    // position next, must not inherit it.
    list.setReason(1, QStringLiteral("Mall saknas"));
    EXPECT_EQ(list.reason(0), QString());
    list.removeAt(0);
    EXPECT_EQ(list.reason(0), QStringLiteral("Mall saknas"));
    list.removeAt(0);
    EXPECT_EQ(list.reason(0), QString());
    list.setReason(0, QStringLiteral("x"));
    // Setting an empty reason takes the old one away.
    list.setReason(0, QString());
    EXPECT_EQ(list.reason(0), QString());
}
