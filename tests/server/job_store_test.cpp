#include "server/job_store.h"

#include "server/job_batch.h"
#include "server/listener.h"

#include "core/database_fixture_support.h"
#include "core/job_list.h"
#include "printers/slots.h"
#include "platform/db/connection.h"
#include "support/sqlite_lock_holder.h"
#include "tcp_client_support.h"

#include "core/error.h"

#include <QElapsedTimer>
#include <QStringList>
#include <sqlite3.h>

namespace {

QString JobText(const QStringList& fields) { return fields.join(QLatin1Char('\t')); }

// A print request's twelve fields with the given printer, copies,
// workstation, user and job name.
QString PrintText(const QString& printer, const QString& copies, const QString& ws, const QString& user,
                  const QString& name) {
    return JobText({"KEVRA", "1.00", "P", printer, "7", copies, ws, "0", "", "", user, name}) +
           QStringLiteral("\t\r\n");
}

class JobStoreTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob"));
        OpenAll();
        printers.MainInitPrinterArray();
        PrinterSlot& p2 = printers.gPrinterSlot[2];
        p2.Id = 2;
        p2.InUse = true;
        p2.SetName(QStringLiteral("  Lager  "));
        ctx->busyPointer = &pointer;
        store = std::make_unique<JobStore>(*ctx, *database, printers, list);
        store->focusJobList = [this] { ++focused; };
    }

    QStringList RowIds() const {
        QStringList ids;
        for (int i = 0; i < list.count(); ++i) ids << list.row(i).tag;
        return ids;
    }
    QStringList StoredIds() {
        auto s = OtherProgram()->OpenSnapshot(QStringLiteral("SELECT Id FROM tbJob ORDER BY Id"));
        QStringList ids;
        for (; !s->Eof(); s->MoveNext()) ids << s->Field(QStringLiteral("Id")).toString();
        return ids;
    }
    void AddJobs(int n, const QString& printer = QStringLiteral("2")) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(store->SrvAddJob(PrintText(printer, "1", "WS", "", QStringLiteral("job"))));
    }

    // Runs round(arm) from an empty queue with the nth statement step after
    // arm() failing, for n = 1, 2, ... until a round in which no step failed.
    // A round checks what it can through other connections only, so that
    // only its own operation steps towards the failure.
    template <typename Round>
    void EachStepFailingInTurn(Round&& round) {
        db::Connection& conn = *database->dbMain->connection();
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob"));
            store->SrvInitAllJobs();
            round([&conn, n] { conn.failStepIn = n; });
            const bool fired = conn.failStepIn == 0;
            conn.failStepIn = 0;
            EXPECT_TRUE(sqlite3_get_autocommit(conn.handle));
            if (!fired) break;
        }
    }

    PrinterSlots printers;
    JobList list;
    RecordingBusyPointer pointer;
    std::unique_ptr<JobStore> store;
    int focused = 0;
};

// Each job takes the highest stored Id + 1, however the highest came to be:
// the store's own jobs and deletions, and those of another program between
// two of its batches.
TEST_F(JobStoreTest, TheNextIdFollowsTheHighestStoredWhoeverStoredIt) {
    AddJobs(2);
    OtherProgram()->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (7, 2, 'other')"));
    AddJobs(1);
    store->SrvDBDeleteJob(8);
    AddJobs(1);
    OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id >= 7"));
    AddJobs(2);
    EXPECT_EQ(StoredIds(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(RowIds(), (QStringList{"1", "2", "8", "8", "3", "4"}));
}

TEST_F(JobStoreTest, RowAndCellsFromTheJobText) {
    struct Case {
        QString text;
        QString rowText, copies, printerText, printerKey, printerTag, station, stationKey, stationTag;
    } cases[] = {
        {PrintText("2", "3", "  WS7 ", "anna", "Etikett A "), "1 Etikett A ", "3", "Lager", "P2", "2",
         "anna på WS7", "UW|WS7|anna", "WS7|anna"},
        // Six fields: no job name, no workstation.
        {JobText({"KEVRA", "1.00", "P", "2", "7", "4"}), "2 ", "4", "Lager", "P2", "2", "", "UW||", "|"},
        // Copies that are missing or not a number show 1; a slot not in use is unknown.
        {JobText({"KEVRA", "1.00", "P", "4", "7", "två", "WS"}), "3 ", "1", "Okänd", "P4", "4", "WS", "UW|WS|",
         "WS|"},
        {JobText({"KEVRA", "1.00", "P"}), "4 ", "1", "Okänd", "P-1", "-1", "", "UW||", "|"},
        // Names are shown as they are, even with the argument separator in them.
        {PrintText("2", "1", "W|S", "a|b ARG#2", "x|y"), "5 x|y", "1", "Lager", "P2", "2", "a|b ARG#2 på W|S",
         "UW|W|S|a|b ARG#2", "W|S|a|b ARG#2"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store->SrvAddJob(c.text));
        const ListRow& r = list.row(list.count() - 1);
        const QString id = QString::number(list.count());
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(r.text, c.rowText);
        EXPECT_EQ(r.key, "J" + id);
        EXPECT_EQ(r.tag, id);
        ASSERT_EQ(r.cells.size(), 3);
        EXPECT_EQ(r.cells[0].text, c.copies);
        EXPECT_EQ(r.cells[0].key, QStringLiteral("S1"));
        EXPECT_EQ(r.cells[1].text, c.printerText);
        EXPECT_EQ(r.cells[1].key, c.printerKey);
        EXPECT_EQ(r.cells[1].tag, c.printerTag);
        EXPECT_EQ(r.cells[2].text, c.station);
        EXPECT_EQ(r.cells[2].key, c.stationKey);
        EXPECT_EQ(r.cells[2].tag, c.stationTag);
    }
    QStringList texts;
    for (const Case& c : cases) texts << c.text;
    EXPECT_EQ(Jobs(), texts);  // stored unchanged, trailing characters included
    auto printer = OtherProgram()->OpenSnapshot(QStringLiteral("SELECT PrinterId FROM tbJob WHERE Id = 4"));
    EXPECT_EQ(printer->Field(QStringLiteral("PrinterId")).toInt(), -1);
}

// Ids are the highest stored + 1: the number of a deleted newest job is
// given again.
TEST_F(JobStoreTest, IdsFollowTheHighestStored) {
    AddJobs(3);
    EXPECT_EQ(StoredIds(), (QStringList{"1", "2", "3"}));
    store->SrvDeleteJob(3);
    AddJobs(1);
    EXPECT_EQ(StoredIds(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(RowIds(), (QStringList{"1", "2", "3"}));
    store->SrvDeleteJob(1);
    AddJobs(1);
    EXPECT_EQ(RowIds(), (QStringList{"2", "3", "4"}));
}

TEST_F(JobStoreTest, RestartListsStoredJobsInIdOrder) {
    AddJobs(2);
    {
        auto other = OtherProgram();
        for (int id : {9, 5})
            other->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, 1, ?2)"),
                           {id, PrintText("1", "1", "", "", QStringLiteral("n%1").arg(id))});
    }
    list.setSelected(1);
    store->SrvInitAllJobs();
    EXPECT_EQ(RowIds(), (QStringList{"1", "2", "5", "9"}));
    EXPECT_EQ(list.row(3).text, QStringLiteral("9 n9"));
    EXPECT_EQ(list.selected(), -1);

    OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob"));
    store->SrvInitAllJobs();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(LogLines().filter(QStringLiteral("failed")).isEmpty());
}

TEST_F(JobStoreTest, StoringFailureIsLoggedAndReported) {
    AddJobs(1);
    for (const char* kind : {"EXCLUSIVE", "IMMEDIATE"}) {
        SqliteLockHolder other(Path(QStringLiteral("kevra.mdb")), kind);
        ASSERT_TRUE(other.held());
        EXPECT_FALSE(store->SrvAddJob(PrintText("2", "1", "WS", "", "x")));
    }
    // The Id is taken only under the write lock, which the other writer held.
    EXPECT_EQ(LogLines().filter(QStringLiteral("SrvAddJob failed. JId = 0 Error: 5 database is locked")).size(), 2);
    EXPECT_EQ(RowIds(), QStringList{"1"});

    // The recordset is usable again afterwards.
    AddJobs(1);
    EXPECT_EQ(StoredIds(), (QStringList{"1", "2"}));
    EXPECT_EQ(RowIds(), (QStringList{"1", "2"}));

    database->rsJob.reset();
    EXPECT_FALSE(store->SrvAddJob(PrintText("2", "1", "WS", "", "z")));
    EXPECT_EQ(LogLines().last(), QStringLiteral("SrvAddJob failed. JId = 0 Error: 424 Object required"));
}

// A statement that fails anywhere in storing or deleting a job leaves the
// job either stored, listed and reported as stored, or not stored at all,
// and never leaves a transaction open behind it.
TEST_F(JobStoreTest, AFailingStatementAnywhereLeavesEachJobWhollyStoredOrNot) {
    db::Connection& conn = *database->dbMain->connection();
    const QString failure = QStringLiteral(" Error: 10 disk I/O error");
    bool fired = true;
    for (int n = 1; fired; ++n) {
        SCOPED_TRACE(n);
        const QString name = QStringLiteral("n%1").arg(n);
        const qsizetype lines = LogLines().size();
        conn.failStepIn = n;
        const bool ok = store->SrvAddJob(PrintText("2", "1", "WS", "", name));
        auto stored = [&] {
            auto s = OtherProgram()->OpenSnapshot(QStringLiteral("SELECT Id FROM tbJob WHERE Job LIKE ?1"),
                                                  {QStringLiteral("%\t") + name + QStringLiteral("\t%")});
            return s->Eof() ? 0 : s->Field(QStringLiteral("Id")).toInt();
        };
        const int id = stored();
        EXPECT_EQ(ok, id != 0);
        EXPECT_EQ(list.findById(id) >= 0, ok);
        if (!ok) {
            const QStringList added = LogLines().mid(lines);
            ASSERT_EQ(added.size(), 1);
            EXPECT_TRUE(added[0].startsWith(QStringLiteral("SrvAddJob failed. JId = ")) && added[0].endsWith(failure))
                << qPrintable(added[0]);
        }
        EXPECT_TRUE(sqlite3_get_autocommit(conn.handle));
        if (ok) {
            const qsizetype before = LogLines().size();
            store->SrvDeleteJob(id);
            const bool deleted = stored() == 0;
            EXPECT_EQ(LogLines().size() - before, deleted ? 0 : 1);
            if (!deleted) {
                EXPECT_EQ(LogLines().last(), QStringLiteral("SrvDBDeleteJob failed. JId = ") + QString::number(id) + failure);
            }
            EXPECT_TRUE(sqlite3_get_autocommit(conn.handle));
            if (!deleted) store->SrvDBDeleteJob(id);
            EXPECT_EQ(stored(), 0);
        }
        fired = conn.failStepIn == 0;
        conn.failStepIn = 0;
    }
    AddJobs(1);
    EXPECT_EQ(Jobs().size(), 1);
}

// A batch stored in one transaction: whichever statement fails, each job is
// stored and listed, or not stored, not listed and logged once; the stored
// ones keep the batch's order in their Ids and rows.
TEST_F(JobStoreTest, AFailingStatementInABatchLeavesEachJobWhollyStoredOrNot) {
    QList<qsizetype> storedCounts;
    EachStepFailingInTurn([&](const auto& arm) {
        std::vector<JobStore::NewJob> batch;
        for (const char* name : {"a", "b", "c"}) batch.push_back({PrintText("2", "1", "WS", "", name)});
        const qsizetype lines = LogLines().size();
        arm();
        store->SrvAddJobs(batch);

        QStringList names, storedNames;
        int refused = 0;
        for (const JobStore::NewJob& j : batch) {
            const QString name = j.text.section(QLatin1Char('\t'), 11, 11);
            if (j.stored) storedNames << name;
            else ++refused;
        }
        auto s = OtherProgram()->OpenSnapshot(QStringLiteral("SELECT Job FROM tbJob ORDER BY Id"));
        for (; !s->Eof(); s->MoveNext()) names << s->Field(QStringLiteral("Job")).toString().section('\t', 11, 11);
        EXPECT_EQ(names, storedNames);
        QStringList listed;
        for (int i = 0; i < list.count(); ++i) listed << list.row(i).text.section(QLatin1Char(' '), 1);
        EXPECT_EQ(listed, storedNames);
        EXPECT_EQ(StoredIds(), RowIds());
        EXPECT_EQ(LogLines().mid(lines).filter(QStringLiteral("SrvAddJob failed. JId = ")).size(), refused);
        storedCounts << storedNames.size();
    });
    // BEGIN and the Id lookup fail the batch, each insert only its own job,
    // COMMIT the batch again; then nothing is left to fail.
    EXPECT_EQ(storedCounts, (QList<qsizetype>{0, 0, 2, 2, 2, 0, 3}));
}

// A batch answers its jobs in order after the commit, and the answer of a
// client that has left goes nowhere: its slot may already serve a new client.
TEST_F(JobStoreTest, ABatchAnswersInOrderAndNeverTheNextClientOfASlot) {
    Listener listener(ctx->log);
    JobBatch batch(*store, listener);
    QStringList answers;
    auto done = [&answers](const char* name) {
        return [&answers, name](bool stored, qint16 c) {
            answers << QStringLiteral("%1 %2 %3").arg(name, stored ? "stored" : "refused").arg(c);
        };
    };
    batch.Add(PrintText("2", "1", "WS", "", "a"), 1, done("a"));
    batch.Add(PrintText("2", "1", "WS", "", "b"), 2, done("b"));
    batch.Add(PrintText("2", "1", "WS", "", "c"), 0, done("c"));
    EXPECT_TRUE(batch.Holds(2));
    emit listener.connectionClosed(2);
    EXPECT_FALSE(batch.Holds(2));
    EXPECT_TRUE(StoredIds().isEmpty());
    batch.Commit();
    EXPECT_EQ(answers, (QStringList{"a stored 1", "b stored 0", "c stored 0"}));
    EXPECT_EQ(RowIds(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(StoredIds(), RowIds());

    // Asked to commit soon, it does so in the next pass of the event loop.
    batch.Add(PrintText("2", "1", "WS", "", "d"), 1, done("d"));
    batch.CommitSoon();
    EXPECT_EQ(answers.size(), 3);
    EXPECT_TRUE(WaitFor([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers.last(), QStringLiteral("d stored 1"));
}

// A full disk: every job that does not fit is refused and not stored, every
// job reported as stored is there, and storing goes on when space returns.
TEST_F(JobStoreTest, AFullDiskRefusesJobsUntilSpaceReturns) {
    db::Database& file = *database->dbMain;
    const int pages = file.OpenSnapshot(QStringLiteral("PRAGMA page_count"))->Field(QStringLiteral("page_count")).toInt();
    file.Execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    const QString big(3000, QLatin1Char('x'));
    QStringList accepted;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const QString name = big + QString::number(i);
        if (store->SrvAddJob(PrintText("2", "1", "WS", "", name))) {
            EXPECT_EQ(refused, 0) << "a job fitted after the disk was full";
            accepted << name;
        } else {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(LogLines().filter(QStringLiteral("SrvAddJob failed. JId = ")).size(), refused);
    EXPECT_EQ(LogLines().filter(QStringLiteral("13 database or disk is full")).size(), refused);
    EXPECT_EQ(RowIds().size(), accepted.size());
    EXPECT_EQ(StoredIds(), RowIds());

    file.Execute(QStringLiteral("PRAGMA max_page_count = 1000000"));
    AddJobs(1);
    EXPECT_EQ(StoredIds().size(), accepted.size() + 1);
    EXPECT_EQ(StoredIds(), RowIds());
    OtherProgram()->CheckIntegrity();
}

TEST_F(JobStoreTest, DeletionOfMissingJobsChangesNothing) {
    AddJobs(2);
    OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 1"));  // as a configuration request would
    store->SrvDBDeleteJob(1);
    store->SrvDeleteJob(7);
    EXPECT_EQ(RowIds(), (QStringList{"1", "2"}));
    store->SrvDeleteJob(2);
    store->SrvListRemoveJob(1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(StoredIds().isEmpty());
    EXPECT_TRUE(LogLines().filter(QStringLiteral("failed")).isEmpty());
}

TEST_F(JobStoreTest, FirstJobForPrinterFollowsTheQueue) {
    EXPECT_EQ(store->SrvJobFirstForPrinter(2), 0);
    AddJobs(1, "1");
    AddJobs(2, "2");
    EXPECT_EQ(store->SrvJobFirstForPrinter(2), 2);
    EXPECT_EQ(store->SrvJobFirstForPrinter(1), 1);
    EXPECT_EQ(store->SrvJobFirstForPrinter(3), 0);
    store->SrvDeleteJob(2);
    EXPECT_EQ(store->SrvJobFirstForPrinter(2), 3);
    store->SrvDeleteJob(3);
    EXPECT_EQ(store->SrvJobFirstForPrinter(2), 0);
}

TEST_F(JobStoreTest, OperatorDeletesSelectedJob) {
    AddJobs(3);
    list.setSelected(1);
    boxes.answers = {MsgAnswer::No};
    store->SrvMainDeleteJob();
    ASSERT_EQ(boxes.shown.size(), 1);
    const MessageBoxRequest& ask = boxes.shown[0];
    EXPECT_EQ(ask.text, QStringLiteral("Vill du radera utskriftsjobbet '2 job' ?"));
    EXPECT_EQ(ask.buttons, MsgButtons::YesNo);
    EXPECT_EQ(ask.icon, MsgIcon::Question);
    EXPECT_EQ(ask.defaultButton, 2);
    EXPECT_EQ(ask.title, Text(9003));
    EXPECT_EQ(RowIds().size(), 3);
    EXPECT_EQ(pointer.pointers, QList<qint16>{0});

    struct Step {
        int select;
        QStringList rows;
        int selectedAfter;
    } steps[] = {
        {1, {"1", "3"}, 1},  // the row now at the same position
        {1, {"1"}, 0},       // the last row gone: the new last row
        {0, {}, -1},         // the only row gone
    };
    for (const Step& s : steps) {
        list.setSelected(s.select);
        boxes.answers = {MsgAnswer::Yes};
        store->SrvMainDeleteJob();
        EXPECT_EQ(RowIds(), s.rows);
        EXPECT_EQ(StoredIds(), s.rows);
        EXPECT_EQ(list.selected(), s.selectedAfter);
    }
    EXPECT_EQ(focused, 3);
    EXPECT_EQ(pointer.pointers, (QList<qint16>{0, 0, 11, 0, 11, 0, 11}));

    const qsizetype asked = boxes.shown.size();
    store->SrvMainDeleteJob();  // empty list
    AddJobs(1);
    store->SrvMainDeleteJob();  // nothing selected
    EXPECT_EQ(boxes.shown.size(), asked);
}

TEST_F(JobStoreTest, OperatorDeletesAllJobs) {
    store->SrvMainDeleteAllJobs();
    EXPECT_TRUE(boxes.shown.isEmpty());
    AddJobs(3);
    store->SrvMainDeleteAllJobs();  // the default answer is No
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Vill du radera ALLA jobb?"));
    EXPECT_EQ(boxes.shown[0].defaultButton, 2);
    EXPECT_EQ(StoredIds().size(), 3);
    boxes.answers = {MsgAnswer::Yes};
    store->SrvMainDeleteAllJobs();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(StoredIds().isEmpty());
    EXPECT_EQ(pointer.pointers.last(), 11);
    EXPECT_TRUE(LogLines().filter(QStringLiteral("failed")).isEmpty());
}

// Deleting a queue is one transaction: a statement that fails anywhere in it
// leaves each job either deleted without a word or still stored with exactly
// one failure line, and the rows go in every case.
TEST_F(JobStoreTest, AFailingStatementInAWholeQueueDeletionLeavesEachJobDeletedOrLogged) {
    QList<qsizetype> leftStored;
    EachStepFailingInTurn([&](const auto& arm) {
        AddJobs(3);
        const qsizetype lines = LogLines().size();
        boxes.answers = {MsgAnswer::Yes};
        arm();
        store->SrvMainDeleteAllJobs();

        QStringList loggedIds;
        for (const QString& line : LogLines().mid(lines)) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("SrvDBDeleteJob failed. JId = ")) &&
                        line.endsWith(QStringLiteral(" Error: 10 disk I/O error")))
                << qPrintable(line);
            loggedIds << line.section(QLatin1Char(' '), 4, 4);
        }
        loggedIds.sort();
        EXPECT_EQ(loggedIds, StoredIds());
        EXPECT_EQ(list.count(), 0);
        leftStored << loggedIds.size();
    });
    // BEGIN, each delete and COMMIT in turn; one failing delete keeps its own
    // job alone, the others are gone. The last round had nothing to fail.
    EXPECT_EQ(leftStored, (QList<qsizetype>{3, 1, 1, 1, 3, 0}));
}

// Another program holding the write lock: the whole queue waits for it once,
// not once for each job, and every job is reported as still stored.
TEST_F(JobStoreTest, ALockedFileIsWaitedForOnceForAWholeQueue) {
    AddJobs(6);
    SqliteLockHolder other(Path(QStringLiteral("kevra.mdb")), "IMMEDIATE");
    ASSERT_TRUE(other.held());
    QElapsedTimer clock;
    clock.start();
    boxes.answers = {MsgAnswer::Yes};
    store->SrvMainDeleteAllJobs();
    EXPECT_LT(clock.elapsed(), 2 * database->busyTimeoutMs);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(LogLines().filter(QStringLiteral(" Error: 5 database is locked")).size(), 6);
    EXPECT_EQ(StoredIds().size(), 6);
}

// A match that fails part-way (a row without its workstation cell) ends the
// scan: the rows matched before it go, with their records, and the failure
// reaches the caller.
TEST_F(JobStoreTest, AFailingMatchDeletesWhatMatchedBeforeIt) {
    AddJobs(4);
    EXPECT_THROW(store->DeleteJobsWhere([](int p) {
        if (p == 2) throw Failure(JobList::kIndexOutOfBounds, QStringLiteral("Index out of bounds"));
        return p != 1;
    }),
                 Failure);
    EXPECT_EQ(RowIds(), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(StoredIds(), RowIds());
}

}  // namespace
