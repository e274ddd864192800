/*
 * Drives the print server through an application fixture with fake printers and checks what it
 * does with queued jobs. Jobs are stored through the job store, a job timer's handler is called by
 * hand as a tick, and the fake printer's Finish() delivers the result. The assertions then compare
 * the printer's slot, the stored jobs, the list rows, the log and the timers. Most ticks are
 * direct calls, which keeps the order of steps fixed; waits appear where a status check, an early
 * handover or a retry runs from the event loop. Timer elements count from 0 and printer slots from
 * 1, so element 0 serves printer 1.
 */
#include "app_fixture_support.h"
#include "core/lookups.h"
#include "support/status_words_language.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

namespace {

// Takes the timer's element, which is one less than the printer number: TimerOn(app, 0) asks about
// printer 1. The pointer is not tested for null, so call it just for elements that have been
// created.
bool TimerOn(ServerApp& app, int element) { return app.tmrJob[size_t(element)]->isActive(); }

int TimersOn(ServerApp& app) {
    int n = 0;
    // The pointer test matters for the start-up test at the end, which counts before timers 1 to 4
    // have been created. Each active timer adds 1, an inactive or absent one 0.
    for (auto& timer : app.tmrJob) n += timer && timer->isActive();
    return n;
}

// Starts a server with the service already running for each test. The fixture object owns the
// server, and app just points into it, so app is valid after SetUp and no longer than f.
class PrintServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Status words that differ from the status texts of the same states.
        ASSERT_TRUE(WriteStatusWordsLanguage(f.programFolder));
        // Must come before Started(): the assertion below relies on the service having started by
        // itself, without a click on the service command.
        f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
        app = &f.Started();
        ASSERT_TRUE(app->core.g.gbServiceStarted);
    }
    // ASSERT_TRUE in a helper leaves the helper, not the test that called it. A job that could not
    // be stored is reported as a failure, but the test runs on with a shorter queue.
    void Add(const QString& text) { ASSERT_TRUE(app->jobs.SrvAddJob(text)); }
    // Moves the shared printer recordset to the printer and reads the field from the current
    // record, so the seek has to come first. It uses EXPECT because the ASSERT macros cannot be
    // used in a function that returns a value.
    qint32 CurrentTemplate(qint32 printer) {
        EXPECT_TRUE(SrvPrinterSeek(app->database, printer));
        return app->database.rsPrinter->Field(QStringLiteral("CurrentTemplateId")).toInt();
    }
    // Indexed by the printer number itself, unlike the timers. It returns a reference to the live
    // slot, so calling it again inside a wait sees the status change.
    const PrinterSlot& Slot(qint32 n) { return app->printers.gPrinterSlot[size_t(n)]; }

    AppFixture f;
    ServerApp* app = nullptr;
};

TEST_F(PrintServiceTest, TheServiceCommandSwitchesTimersCaptionsTrayAndJobDeletion) {
    // One timer for each of the five slots, whether or not a printer is configured there.
    EXPECT_EQ(TimersOn(*app), 5);
    EXPECT_EQ(f.controls.caption, f.Text(12054));
    EXPECT_EQ(f.tray.tip, f.Text(12058, f.Text(9003)));
    EXPECT_EQ(f.tray.picture, TrayPicture::ServiceStarted);
    // Jobs can be deleted from the list just while the service is stopped; tests that delete as
    // the operator does have to click the service command first.
    EXPECT_FALSE(f.controls.jobDeleteEnabled);
    EXPECT_EQ(app->lists.panSB.panel(2).text, app->printers.gvStatusStarted);

    app->cmdService_Click();
    EXPECT_FALSE(app->core.g.gbServiceStarted);
    EXPECT_EQ(TimersOn(*app), 0);
    EXPECT_EQ(f.controls.caption, f.Text(12053));
    EXPECT_EQ(f.tray.tip, f.Text(12057, f.Text(9003)));
    EXPECT_EQ(f.tray.picture, TrayPicture::ServiceStopped);
    EXPECT_TRUE(f.controls.jobDeleteEnabled);
    EXPECT_TRUE(f.controls.serviceEnabled);
    // Compares the last two pointer changes alone, so those recorded during start-up do not
    // matter. The hourglass must have been taken back by the end of the command.
    EXPECT_EQ(f.pointer.pointers.mid(f.pointer.pointers.size() - 2),
              (QList<qint16>{MousePointer::Hourglass, MousePointer::Default}));
}

// Jobs A and B use template 1 and C uses template 2. The layout therefore goes out with A, is left
// out for B because the printer's record names template 1 by then, and goes out again with C.
TEST_F(PrintServiceTest, JobsOfOnePrinterGoOneAtATimeAndTheTemplateIsSentOnlyWhenItChanges) {
    Add(f.Print(1, 1, QStringLiteral("A")));
    Add(f.Print(1, 1, QStringLiteral("B")));
    Add(f.Print(1, 2, QStringLiteral("C")));
    FakePrinter& printer = f.Fake(1);

    app->tmrJob_Timer(0);
    ASSERT_EQ(printer.starts.size(), 1);
    EXPECT_EQ(printer.starts[0].jobId, 1);
    EXPECT_EQ(printer.starts[0].port, QStringLiteral("NETBOX:127.0.0.1#9101"));
    EXPECT_TRUE(printer.starts[0].sendTemplate);
    EXPECT_EQ(Slot(1).Status, PrinterStatus::Working);
    EXPECT_EQ(Slot(1).StatusText, f.Text(12077));
    EXPECT_EQ(app->lists.lvwPrinter.cell(0, 1).reportIcon, app->printers.gvStatusWorking);
    // An accepted handover leaves the timer off while the printer works; the completion turns it
    // on again, as checked after Finish() below.
    EXPECT_FALSE(TimerOn(*app, 0));
    app->tmrJob_Timer(0);  // a tick while it prints hands over nothing
    EXPECT_EQ(printer.starts.size(), 1);

    // A result is a status word, a tab and a message. Finish() has run the server's completion by
    // the time it returns, so the effects can be checked without a wait.
    printer.Finish(QStringLiteral("OK\t"));
    EXPECT_EQ(f.StoredJobs(), (QStringList{"2:B", "3:C"}));
    EXPECT_EQ(app->lists.lvwJob.count(), 2);
    EXPECT_EQ(CurrentTemplate(1), 1);
    EXPECT_EQ(Slot(1).Status, PrinterStatus::Ready);
    EXPECT_EQ(Slot(1).StatusText, f.Text(12051));
    EXPECT_EQ(app->lists.lvwPrinter.cell(0, 1).reportIcon, app->printers.gvStatusReady);
    EXPECT_TRUE(TimerOn(*app, 0));

    app->tmrJob_Timer(0);
    printer.Finish(QStringLiteral("OK\t"));
    app->tmrJob_Timer(0);
    ASSERT_EQ(printer.starts.size(), 3);
    EXPECT_FALSE(printer.starts[1].sendTemplate);
    EXPECT_TRUE(printer.starts[2].sendTemplate);
}

TEST_F(PrintServiceTest, AfterAFailedPrintOrACheckThatFailedTheNextPrintSendsItsLayout) {
    // The printer may have been switched off and on meanwhile and lost the
    // layout that its record still names.
    enum class Between { Nothing, FailedPrint, FailedCheck };
    struct Case {
        Between between;
        bool sendsLayout;
    };
    FakePrinter& printer = f.Fake(1);
    // Runs one status check to its end. The result is set before the check starts, because the
    // check may already finish inside the call; the wait covers a check that ends later from the
    // event loop.
    auto checkEndsWith = [&](const char* result) {
        printer.checkResult = QString::fromUtf8(result);
        app->poll.MainCheckPrinterStatus(app->printers.gPrinterSlot[1]);
        EXPECT_TRUE(WaitFor([&] { return Slot(1).Status != PrinterStatus::Checking; }));
    };
    // Each case ends with an empty queue and a printer that holds template 1, so the next one
    // starts from the same state. The first case proves that a good check alone does not cause the
    // layout to be sent again.
    for (const Case& c : {Case{Between::Nothing, false}, Case{Between::FailedPrint, true},
                          Case{Between::FailedCheck, true}}) {
        SCOPED_TRACE(int(c.between));
        Add(f.Print(1, 1));
        app->tmrJob_Timer(0);
        printer.Finish(QStringLiteral("OK\t"));
        ASSERT_EQ(CurrentTemplate(1), 1);
        Add(f.Print(1, 1));
        // The failed job stays stored and first in line, so the tick after the good check hands
        // over this same job and not a new one. That is why one OK further down empties the queue
        // in all three cases.
        if (c.between == Between::FailedPrint) {
            app->tmrJob_Timer(0);
            printer.Finish(QStringLiteral("ERR\tGenerellt fel"));
        }
        if (c.between == Between::FailedCheck) checkEndsWith("ERR\tIngen kontakt");
        // Runs in all three cases. After a failure it is what brings the printer from Error back
        // to Ready; without it the next tick would hand over nothing.
        checkEndsWith("OK\t");
        ASSERT_EQ(Slot(1).Status, PrinterStatus::Ready);
        app->tmrJob_Timer(0);
        EXPECT_EQ(printer.starts.last().sendTemplate, c.sendsLayout);
        printer.Finish(QStringLiteral("OK\t"));
        // Once it has printed with the layout, the printer holds it again.
        Add(f.Print(1, 1));
        app->tmrJob_Timer(0);
        EXPECT_FALSE(printer.starts.last().sendTemplate);
        printer.Finish(QStringLiteral("OK\t"));
        EXPECT_TRUE(f.StoredJobs().isEmpty());
    }
}

TEST_F(PrintServiceTest, TheNextJobIsHandedOverAsSoonAsThePrinterCanTakeIt) {
    // Well before the 200 ms tick: after a completion that leaves a job
    // waiting, and when a job is stored for a printer that waits for one.
    FakePrinter& printer = f.Fake(1);
    // Waits for exactly this number of handovers. Where the answer should be false it runs for the
    // whole time, so the time given is also how long the silence is watched.
    auto handedOverWithin = [&](int ms, qsizetype starts) {
        return WaitFor([&] { return printer.starts.size() == starts; }, ms);
    };
    // Starting the timer afresh puts its next tick a full interval away, so a handover within 100
    // ms must have been caused by storing the job.
    app->tmrJob[0]->start();
    Add(f.Print(1, 1, QStringLiteral("A")));
    EXPECT_TRUE(handedOverWithin(100, 1));
    // B and C are stored while the printer is still busy with A, so neither goes out until
    // Finish() reports A done.
    Add(f.Print(1, 1, QStringLiteral("B")));
    Add(f.Print(1, 2, QStringLiteral("C")));
    printer.Finish(QStringLiteral("OK\t"));
    EXPECT_TRUE(handedOverWithin(100, 2));
    // Still one at a time, in order, with the template decision.
    EXPECT_FALSE(handedOverWithin(50, 3));
    printer.Finish(QStringLiteral("OK\t"));
    EXPECT_TRUE(handedOverWithin(100, 3));
    ASSERT_EQ(printer.starts.size(), 3);
    // The tabs around the letter make it match a whole field and not a stray B elsewhere in the
    // request.
    EXPECT_TRUE(printer.starts[1].jobText.contains(QStringLiteral("\tB\t")));
    EXPECT_FALSE(printer.starts[1].sendTemplate);
    EXPECT_TRUE(printer.starts[2].sendTemplate);
    printer.Finish(QStringLiteral("OK\t"));
    // Stopped, nothing goes.
    app->cmdService_Click();
    // With the click before it and the one after it, the service goes from running to stopped,
    // started and stopped again, so D is stored with the service off.
    app->cmdService_Click();
    app->cmdService_Click();
    Add(f.Print(1, 1, QStringLiteral("D")));
    // 300 ms is longer than a tick of 200 ms, so this rules out both the early handover and one by
    // the timer.
    EXPECT_FALSE(handedOverWithin(300, 4));
}

TEST_F(PrintServiceTest, AFailedPrintLeavesTheJobFirstAndThePrinterInError) {
    struct Case {
        const char* result;
        const char* statusText;
    };
    // Three ways to fail: an error with a message, an empty result, and a lower-case "ok", which
    // does not count as success because the word must match exactly. The last two leave the status
    // text empty.
    for (const Case& c : {Case{"ERR\tPapper slut", "Papper slut"}, Case{"", ""}, Case{"ok\t", ""}}) {
        SCOPED_TRACE(c.result);
        Add(f.Print(1, 1));
        app->tmrJob_Timer(0);
        f.Fake(1).Finish(QString::fromUtf8(c.result));
        EXPECT_EQ(Slot(1).Status, PrinterStatus::Error);
        EXPECT_EQ(Slot(1).StatusText, QString::fromUtf8(c.statusText));
        EXPECT_EQ(f.StoredJobs().size(), 1);
        app->tmrJob_Timer(0);  // nothing more until a check finds it ready
        EXPECT_EQ(f.Fake(1).starts.size(), 1);
        // Ready again: the same job is handed over once more.
        app->printers.SrvPrinterSetStatus(app->printers.gPrinterSlot[1], PrinterStatus::Ready, QString());
        app->tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), 2);
        // The same Id shows that the stored job was sent again and not replaced by a new one.
        EXPECT_EQ(f.Fake(1).starts[1].jobId, f.Fake(1).starts[0].jobId);
        f.Fake(1).Finish(QStringLiteral("OK\t"));
        EXPECT_TRUE(f.StoredJobs().isEmpty());
        // The handover counts of 1 and 2 above start from zero in each case.
        f.Fake(1).starts.clear();
    }
}

// The job list as the operator sees it: each row's text, printer cell and
// whether it is greyed.
QStringList JobRows(const JobList& list) {
    QStringList rows;
    // Gives one string for each row, such as "1 job|Skrivare 1: Generellt fel|grey" for a job set
    // aside and "2 job|Skrivare 1" for one that waits. Column 2 holds the printer's name and, for
    // a job set aside, the reason.
    for (int p = 0; p < list.count(); ++p)
        rows << list.row(p).text + QLatin1Char('|') + list.cell(p, 2).text +
                    (list.row(p).foreColor == ListColor::GrayText ? QStringLiteral("|grey") : QString());
    return rows;
}

TEST_F(PrintServiceTest, AJobThatFailsTheRecheckIsSetAsideAndTheJobsBehindItPrint) {
    struct Case {
        QString text;
        qint32 reason;
    };
    // Storing accepts both texts; it is the tick that finds the lower-case operation or the
    // unknown template 999. The number is that of the text expected both in the job's row and in
    // the log.
    const Case cases[] = {
        {QStringLiteral("KEVRA\t1.00\tp\t1\t1\t1\tWS1\t0\t\t\tanna\tbad\t"), 12070},  // an add-in frame's
        {QStringLiteral("KEVRA\t1.00\tP\t1\t999\t1\tWS1\t0\t\t\tanna\tbad\t"), 12061},  // template gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The log is kept from one case to the next, so the new entry is counted against this
        // starting value.
        const qsizetype logged = f.LogEntries().filter(QStringLiteral("Job set aside.")).size();
        Add(c.text);
        Add(f.Print(1, 1, QStringLiteral("next")));
        // Read before the tick, while the bad job is still first in line for the printer.
        const QString badId = QString::number(app->jobs.SrvJobFirstForPrinter(1));
        // A single tick must do both: set the bad job aside and hand over the one behind it.
        app->tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), 1);
        EXPECT_TRUE(f.Fake(1).starts[0].jobText.contains(QStringLiteral("next")));
        // Still stored and listed, greyed, with the reason after the printer.
        EXPECT_EQ(f.StoredJobs().size(), 2);
        ASSERT_EQ(app->lists.lvwJob.count(), 2);
        EXPECT_EQ(JobRows(app->lists.lvwJob)[0],
                  badId + QStringLiteral(" bad|Skrivare 1: ") + f.Text(c.reason) + QStringLiteral("|grey"));
        f.Fake(1).Finish(QStringLiteral("OK\t"));
        // With the good job gone, just the one set aside is left. A further tick must not try it
        // again.
        app->tmrJob_Timer(0);
        EXPECT_EQ(f.Fake(1).starts.size(), 1);
        const QStringList lines = f.LogEntries().filter(QStringLiteral("Job set aside."));
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.last(), QStringLiteral("Job set aside. JId = ") + badId + QStringLiteral(" PId = 1 Error: ") +
                                    f.Text(c.reason));
        // The operator deletes it like any other job.
        app->cmdService_Click();
        // The answer is queued before the deletion asks its question. The service was stopped just
        // above, since deletion is not offered while it runs.
        f.box.answers.push_back(MsgAnswer::Yes);
        app->lists.lvwJob.setSelected(0);
        app->jobs.SrvMainDeleteJob();
        EXPECT_TRUE(f.StoredJobs().isEmpty());
        EXPECT_EQ(app->lists.lvwJob.count(), 0);
        app->cmdService_Click();
        f.Fake(1).starts.clear();
    }
}

TEST_F(PrintServiceTest, AJobThatKeepsFailingOnAPrinterThatChecksOutFineIsSetAside) {
    // Between failed prints the check finds the printer fine, or in
    // trouble of its own (paper out), which does not count against the job.
    FakePrinter& printer = f.Fake(1);
    // One round: hand over the first job, let it fail, then check the printer. It leaves the
    // printer Ready, so the next round can hand over a job again.
    auto failAndCheck = [&](const char* check) {
        app->tmrJob_Timer(0);
        printer.Finish(QStringLiteral("ERR\tGenerellt fel"));
        printer.checkResult = QString::fromUtf8(check);
        app->poll.MainCheckPrinterStatus(app->printers.gPrinterSlot[1]);
        EXPECT_TRUE(WaitFor([&] { return Slot(1).Status != PrinterStatus::Checking; }));
        // After a check that found trouble, a second and good check makes the printer Ready. This
        // second check must not count against the job either; if it did, the job would be set
        // aside one round too early.
        if (Slot(1).Status != PrinterStatus::Ready) {
            printer.checkResult = QStringLiteral("OK\t");
            app->poll.MainCheckPrinterStatus(app->printers.gPrinterSlot[1]);
            EXPECT_TRUE(WaitFor([&] { return Slot(1).Status == PrinterStatus::Ready; }));
        }
    };
    Add(f.Print(1, 1, QStringLiteral("bad")));
    Add(f.Print(1, 1, QStringLiteral("next")));
    // The rounds with a fine first check count, so after these four calls the count stands at 1,
    // 1, 2 and 3. The third call still leaves the job in line, and the fourth is the last time it
    // is sent.
    failAndCheck("OK\t");
    failAndCheck("ERR\tPapper slut");
    failAndCheck("OK\t");
    EXPECT_EQ(printer.starts.size(), 3);
    EXPECT_TRUE(f.LogEntries().filter(QStringLiteral("Job set aside.")).isEmpty());
    failAndCheck("OK\t");
    ASSERT_EQ(printer.starts.size(), 4);
    for (const FakePrinter::Start& start : printer.starts) EXPECT_TRUE(start.jobText.contains(QStringLiteral("bad")));

    app->tmrJob_Timer(0);
    ASSERT_EQ(printer.starts.size(), 5);
    EXPECT_TRUE(printer.starts[4].jobText.contains(QStringLiteral("next")));
    EXPECT_EQ(JobRows(app->lists.lvwJob),
              (QStringList{QStringLiteral("1 job|Skrivare 1: Generellt fel|grey"), QStringLiteral("2 job|Skrivare 1")}));
    EXPECT_EQ(f.LogEntries().filter(QStringLiteral("Job set aside. JId = 1 PId = 1 Error: Generellt fel")).size(), 1);
    printer.Finish(QStringLiteral("OK\t"));
    // Being set aside does not delete a job; its record stays until someone removes it.
    EXPECT_EQ(f.StoredJobs(), (QStringList{"1:bad"}));
}

TEST_F(PrintServiceTest, ARowWhoseJobAnotherProgramDeletedGoesAndTheNextJobPrints) {
    Add(f.Print(1, 1, QStringLiteral("gone")));
    Add(f.Print(1, 1, QStringLiteral("next")));
    // Deletes the record straight in the database, so the server's list still shows a row for job
    // 1 when the tick comes.
    f.Sql(QStringLiteral("DELETE FROM tbJob WHERE Id = 1"));
    app->tmrJob_Timer(0);
    ASSERT_EQ(f.Fake(1).starts.size(), 1);
    EXPECT_EQ(f.Fake(1).starts[0].jobId, 2);
    // Job 2 is still listed because it is printing; the row of job 1 is gone after the same tick
    // that handed job 2 over.
    EXPECT_EQ(app->lists.lvwJob.count(), 1);
    EXPECT_EQ(f.LogEntries().filter(QStringLiteral("JId = 1")).size(), 1);
}

// Shows that neither the Id nor the text is enough to tell which job a completion belongs to: in
// the second case the new job matches the printed one in both.
TEST_F(PrintServiceTest, TheCompletionDeletesOnlyTheJobItPrinted) {
    // The client deletes the printing job and sends a label again, which
    // takes the freed Id: another label, or the very same one.
    for (const char* again : {"new", "old"}) {
        SCOPED_TRACE(again);
        Add(f.Print(1, 1, QStringLiteral("old")));
        app->tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), 1);
        // Job 1 was the only one stored, so its Id is free again and the next job gets it, while
        // the printer is still working on the old one.
        app->jobs.SrvDeleteJob(1);
        Add(f.Print(1, 1, QString::fromUtf8(again)));
        ASSERT_EQ(f.StoredJobs(), (QStringList{QStringLiteral("1:") + QString::fromUtf8(again)}));

        f.Fake(1).Finish(QStringLiteral("OK\t"));
        // The completion belongs to the deleted job, so the new record with the same Id must
        // survive it and be handed over by the next tick.
        EXPECT_EQ(f.StoredJobs(), (QStringList{QStringLiteral("1:") + QString::fromUtf8(again)}));
        EXPECT_EQ(app->lists.lvwJob.count(), 1);
        EXPECT_EQ(app->jobs.SrvJobFirstForPrinter(1), 1);
        EXPECT_EQ(Slot(1).Status, PrinterStatus::Ready);
        app->tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), 2);
        EXPECT_EQ(f.Fake(1).starts[1].jobId, 1);
        f.Fake(1).Finish(QStringLiteral("OK\t"));
        EXPECT_TRUE(f.StoredJobs().isEmpty());
        EXPECT_EQ(app->lists.lvwJob.count(), 0);
        f.Fake(1).starts.clear();
    }
}

TEST_F(PrintServiceTest, APrintedJobWhoseRecordCannotBeDeletedIsNotPrintedAgainAndGoesOnALaterTry) {
    // Another program holds the file or the disk is full: deleting the job
    // fails, and in the second case so does recording the printer's template.
    auto failures = [this](const QString& line) { return f.LogEntries().filter(line).size(); };
    for (bool printerRecordFails : {false, true}) {
        SCOPED_TRACE(printerRecordFails);
        // The trigger makes SQLite abort each deletion from tbJob, which lets the printing itself
        // succeed while removing the job's record fails.
        f.Sql(QStringLiteral("CREATE TRIGGER KeepJobs BEFORE DELETE ON tbJob "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
        if (printerRecordFails)
            f.Sql(QStringLiteral("CREATE TRIGGER KeepPrinters BEFORE UPDATE ON tbPrinter "
                                 "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
        // The blank after the 1 keeps Ids such as 10 from matching. The count is taken first
        // because the log carries over from the case before.
        const qsizetype failedBefore = failures(QStringLiteral("SrvDBDeleteJob failed. JId = 1 "));
        Add(f.Print(1, 1, QStringLiteral("printed")));
        Add(f.Print(1, 1, QStringLiteral("next")));
        app->tmrJob_Timer(0);
        f.Fake(1).Finish(QStringLiteral("OK\t"));

        EXPECT_EQ(Slot(1).Status, PrinterStatus::Ready);
        // The printed job's row goes at once although its record is still stored, so the list and
        // the table differ until a later deletion succeeds.
        EXPECT_EQ(app->lists.lvwJob.count(), 1);
        EXPECT_EQ(f.StoredJobs(), (QStringList{"1:printed", "2:next"}));
        EXPECT_EQ(failures(QStringLiteral("SrvDBDeleteJob failed. JId = 1 ")), failedBefore + 1);
        app->tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), 2);
        EXPECT_TRUE(f.Fake(1).starts[1].jobText.contains(QStringLiteral("next")));
        // A printer whose record still names another template may hold anything.
        if (printerRecordFails) {
            EXPECT_TRUE(f.Fake(1).starts[1].sendTemplate);
        }
        f.Fake(1).Finish(QStringLiteral("OK\t"));
        EXPECT_EQ(app->lists.lvwJob.count(), 0);

        // Once the triggers are gone nothing here calls a tick or a deletion; the server has to
        // try again by itself, which is what the wait of up to 5 seconds is for. IF EXISTS is
        // needed because the second trigger is made in one case only.
        f.Sql(QStringLiteral("DROP TRIGGER KeepJobs"));
        f.Sql(QStringLiteral("DROP TRIGGER IF EXISTS KeepPrinters"));
        EXPECT_TRUE(WaitFor([&] { return f.StoredJobs().isEmpty(); }, 5000));
        // Logged once each, not at every try.
        EXPECT_EQ(failures(QStringLiteral("SrvDBDeleteJob failed. JId = 1 ")), failedBefore + 1);
        EXPECT_EQ(Slot(1).Status, PrinterStatus::Ready);
        EXPECT_EQ(f.Fake(1).starts.size(), 2);
        f.Fake(1).starts.clear();
    }
}

TEST_F(PrintServiceTest, ACompletionWhileStoppedLeavesTheTimerOffUntilTheNextStart) {
    Add(f.Print(1, 1));
    app->tmrJob_Timer(0);
    app->cmdService_Click();
    // A job handed over before the stop is still completed and deleted, but its completion must
    // not turn the timer on while the service is off.
    f.Fake(1).Finish(QStringLiteral("OK\t"));
    EXPECT_TRUE(f.StoredJobs().isEmpty());
    EXPECT_EQ(TimersOn(*app), 0);
    app->cmdService_Click();
    EXPECT_EQ(TimersOn(*app), 5);
}

TEST_F(PrintServiceTest, ARefusedStartLeavesThePrinterWorkingAndTheTimerTicking) {
    Add(f.Print(1, 1));
    // Here the printer never takes the job, so no completion will come to turn the timer on again.
    // It has to keep ticking, unlike after an accepted start.
    f.Fake(1).refuseStart = true;
    app->tmrJob_Timer(0);
    EXPECT_EQ(Slot(1).Status, PrinterStatus::Working);
    EXPECT_TRUE(TimerOn(*app, 0));
    EXPECT_EQ(f.StoredJobs().size(), 1);
}

TEST_F(PrintServiceTest, SlotsWithoutAPrinterOnlyRearm) {
    // Element 4 belongs to slot 5, which has no printer in this fixture. The tick turns its timer
    // on again while the service runs and leaves it off once stopped.
    app->tmrJob_Timer(4);
    EXPECT_TRUE(TimerOn(*app, 4));
    app->cmdService_Click();
    app->tmrJob_Timer(4);
    EXPECT_FALSE(TimerOn(*app, 4));
}

TEST_F(PrintServiceTest, AFailureInATickIsLoggedOnceAndTheSlotKeepsTicking) {
    Add(f.Print(1, 1));
    // Takes away the job recordset after the job is stored, so that the tick itself fails.
    app->database.rsJob.reset();
    app->tmrJob_Timer(0);
    QStringList failures = f.LogEntries().filter(QStringLiteral("JobTimer failed."));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("JobTimer failed.  PId = 1 Error: "))) << failures[0].toStdString();
    // A slot whose timer stayed off after one failure would take no more ticks, so the timer must
    // be on again even on this path.
    EXPECT_TRUE(TimerOn(*app, 0));
}

// A printer's row as the printer list shows it: the status cell's picture
// key and text, and whether the row is drawn grey.
std::string PrinterRow(ServerApp& app, qint32 slot) {
    const ReportList& list = app.lists.lvwPrinter;
    // Looks the row up by its tag because its position need not follow the slot number. A missing
    // row gives a text of its own, so the comparison fails readably.
    const int p = list.findByTag(QString::number(slot));
    if (p < 0) return "no row";
    const QModelIndex cell = list.index(p, 1);
    // Both columns must be grey; a row drawn grey in one of them counts as not grey. The values
    // are read through the model's roles, as a view would read them.
    const bool grey = list.data(cell, ReportList::ForeColorRole).toUInt() == ListColor::GrayText &&
                      list.data(list.index(p, 0), ReportList::ForeColorRole).toUInt() == ListColor::GrayText;
    return list.data(cell, ReportList::IconKeyRole).toString().toStdString() + '|' +
           (list.data(cell, Qt::DisplayRole).toString() + (grey ? QStringLiteral("|grey") : QString())).toStdString();
}

// Uses a fixture of its own instead of the class above, because it needs printers 1 and 5 with the
// latter passive.
TEST(PrinterListCells, FollowEveryStatusChangeOfDispatchCompletionAndPoll) {
    // Printer 5, the last slot, is passive.
    AppFixture f({1, 5}, {5});
    f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
    ServerApp& app = f.Started();
    const PrinterSlots& p = app.printers;
    // Builds the expected text in the form PrinterRow() returns: status word, bar, status text.
    auto cell = [](const QString& word, const QString& text) { return (word + QLatin1Char('|') + text).toStdString(); };
    auto check = [&](const char* result) {
        f.Fake(1).checkResult = QString::fromUtf8(result);
        // The poll yields once after starting the check, and the check ends there.
        app.poll.MainCheckPrinterStatus(app.printers.gPrinterSlot[1]);
        EXPECT_TRUE(WaitFor([&] { return app.printers.gPrinterSlot[1].Status != PrinterStatus::Checking; }));
    };
    EXPECT_EQ(PrinterRow(app, 1), cell(p.gvStatusReady, f.Text(12051)));
    EXPECT_EQ(PrinterRow(app, 5), cell(p.gvStatusPassive, f.Text(12052)) + "|grey");

    ASSERT_TRUE(app.jobs.SrvAddJob(f.Print(1, 1)));
    ASSERT_TRUE(app.jobs.SrvAddJob(f.Print(1, 1)));
    app.tmrJob_Timer(0);
    EXPECT_EQ(PrinterRow(app, 1), cell(p.gvStatusWorking, f.Text(12077)));
    f.Fake(1).Finish(QStringLiteral("OK\t"));
    EXPECT_EQ(PrinterRow(app, 1), cell(p.gvStatusReady, f.Text(12051)));
    // The second job fails, so the cell must show the printer's own message in place of a fixed
    // text.
    app.tmrJob_Timer(0);
    f.Fake(1).Finish(QStringLiteral("ERR\tPapper slut"));
    EXPECT_EQ(PrinterRow(app, 1), cell(p.gvStatusError, QStringLiteral("Papper slut")));
    check("ERR\tLocket uppe");
    EXPECT_EQ(PrinterRow(app, 1), cell(p.gvStatusError, QStringLiteral("Locket uppe")));
    check("OK\t");
    EXPECT_EQ(PrinterRow(app, 1), cell(p.gvStatusReady, f.Text(12051)));

    // The poll stamps the passive printer again; made active, it is drawn
    // in the window's colours and checked (nothing answers on its address).
    app.poll.MainCheckPrinterStatus(app.printers.gPrinterSlot[5]);
    EXPECT_EQ(PrinterRow(app, 5), cell(p.gvStatusPassive, f.Text(12052)) + "|grey");
    PrinterSlot& five = app.printers.gPrinterSlot[5];
    five.Passive = false;
    // Passive is cleared first, since this call works from the slot as it now stands; it also
    // needs the row's position in the list, not the slot number.
    app.poll.SrvInitPrinterAfterConfig(five, app.lists.lvwPrinter.findByTag(QStringLiteral("5")));
    EXPECT_EQ(five.Status, PrinterStatus::Error);
    EXPECT_EQ(PrinterRow(app, 5), cell(p.gvStatusError, five.StatusText));
    // The message is not fixed here, so the row is compared with the slot's own text. This line
    // keeps that comparison from passing with two empty texts.
    EXPECT_FALSE(five.StatusText.isEmpty());
}

TEST(PrintServiceStart, AFailedStartShowsTheServiceStoppedAndTellsTheOperatorUnlessSilent) {
    // Each round builds a new application, so the log and the message boxes hold nothing from the
    // other mode.
    for (qint32 silent : {0, 1}) {
        SCOPED_TRACE(silent);
        AppFixture f;
        // Half-way through start-up, before the job timers 1 to 4 exist, a
        // start fails.
        ServerApp& app = f.Make();
        // Carries out just the start-up steps this test needs: status texts, lists and an open
        // log. Logging must be on before the click, or there would be no entry to find.
        app.printers.SrvInitStatusTexts(app.core.texts);
        app.lists.SrvInitMainLists(0, 9000, 9000, QStringLiteral("host"));
        app.core.g.gbSilentMode = silent;
        app.core.log.gbUseLog = 1;
        app.core.log.LogInit(QStringLiteral("QelServer"));
        app.cmdService_Click();
        EXPECT_FALSE(app.core.g.gbServiceStarted);
        // Timer 0 does exist, so this also shows that the failed start did not leave it running.
        EXPECT_EQ(TimersOn(app), 0);
        EXPECT_EQ(f.controls.caption, f.Text(12053));
        EXPECT_EQ(f.LogEntries().filter(QStringLiteral("SrvStartService failed. Error: 340 ")).size(), 1);
        // Silent mode holds back the message box and nothing else: the log entry above is expected
        // in both rounds.
        EXPECT_EQ(f.box.shown.size(), silent ? 0 : 1);
        if (!silent) {
            EXPECT_EQ(f.box.shown[0].text, f.Text(12007) + QChar(13) + f.Text(12008));
        }
        EXPECT_TRUE(f.controls.serviceEnabled);
    }
}

}  // namespace
