/*
 * Exercises how the server decides to quit and what its shut-down leaves behind, using an app
 * fixture that records message boxes, pointer changes, window and tray calls, log entries and
 * stored jobs. The first tests call the quit guard and the close handler directly; the later ones
 * mostly go through Unload and then check the end state. Printers count as busy through their slot
 * status, set by hand or by handing over a real job with tmrJob_Timer. The last test builds its
 * own fixture for each pass, because an unloaded server cannot be reused.
 */
#include "app_fixture_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class QuitTest : public ::testing::Test {
protected:
    // app points into the fixture f, so it is valid only as long as f lives. Started() runs here,
    // so each test begins with a server that is already up.
    void SetUp() override { app = &f.Started(); }
    // Changes only the slot's status and hands over no job, so the guard can be tested without a
    // print. n indexes gPrinterSlot directly, with no offset.
    void SetWorking(qint32 n) {
        app->printers.SrvPrinterSetStatus(app->printers.gPrinterSlot[size_t(n)], PrinterStatus::Working, QString());
    }
    // Slot 5 holds a printer too: the guard's scan must reach the last slot.
    AppFixture f{{1, 2, 5}};
    ServerApp* app = nullptr;
};

TEST_F(QuitTest, TheGuardRefusesWhileStartingUpOrPrintingAndAsksTheQuitQuestion) {
    struct Case {
        const char* name;
        bool startingUp;
        QList<qint32> working;  // slots set Working (3 holds no printer)
        // 0 skips the question; the cases that expect it use 1.
        qint32 quitQuestion;
        QList<qint32> startedWhileAsked;  // prints that start while the question is shown
        // Left empty where no question is expected, so no answer is queued for that case.
        std::optional<MsgAnswer> answer;
        bool allowed;
        // Texts of the boxes in the order shown; empty means the guard must decide silently.
        QStringList boxes;
    };
    const QString busy = f.Text(12021) + QChar(13) + f.Text(12022);
    const QString question = f.Text(12023, f.Text(9003));
    // The guard has to look for working printers both before and after the question. In "a print
    // started while asked" nothing prints at first, the question appears, slot 5 turns Working,
    // and the OK is still refused with the busy notice. With Cancel the refusal is already
    // settled, so slot 2 turning Working adds no second box.
    const Case cases[] = {
        {"starting up", true, {}, 1, {}, {}, false, {f.Text(12020)}},
        // Starting up is reported before a printer at work.
        {"starting up and printing", true, {1}, 1, {}, {}, false, {f.Text(12020)}},
        {"two printing, one notice", false, {1, 2}, 1, {}, {}, false, {busy}},
        {"the last slot printing", false, {5}, 0, {}, {}, false, {busy}},
        {"a Working slot without a printer", false, {3}, 0, {}, {}, true, {}},
        {"question cancelled", false, {}, 1, {}, MsgAnswer::Cancel, false, {question}},
        {"question confirmed", false, {}, 1, {}, MsgAnswer::OK, true, {question}},
        {"a print started while asked", false, {}, 1, {5}, MsgAnswer::OK, false, {question, busy}},
        {"cancelled while a print started", false, {}, 1, {2}, MsgAnswer::Cancel, false, {question}},
        {"no question", false, {}, 0, {}, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server, so slots left Working by the previous case must be reset,
        // including those set while its question was shown.
        for (qint32 n = 1; n <= 5; ++n)
            app->printers.SrvPrinterSetStatus(app->printers.gPrinterSlot[size_t(n)], PrinterStatus::Ready, QString());
        for (qint32 n : c.working) SetWorking(n);
        app->bStartingUp = c.startingUp;
        app->core.g.gbQuitQuestion = c.quitQuestion;
        f.box.shown.clear();
        f.pointer.pointers.clear();
        if (c.answer) f.box.answers.push_back(*c.answer);
        // Runs while a box is up. Only the question has OK and Cancel, so the plain notices start
        // no print.
        f.box.whileShown = [&](const MessageBoxRequest& box) {
            if (box.buttons == MsgButtons::OKCancel)
                for (qint32 n : c.startedWhileAsked) SetWorking(n);
        };
        EXPECT_EQ(app->SrvPreUnload(false), c.allowed);
        EXPECT_EQ(f.box.texts(), c.boxes);
        for (const MessageBoxRequest& box : f.box.shown) {
            EXPECT_EQ(box.title, f.Text(9003));
            if (box.text == question) {
                EXPECT_EQ(box.buttons, MsgButtons::OKCancel);
                EXPECT_EQ(box.icon, MsgIcon::Question);
                EXPECT_EQ(box.defaultButton, 1);  // OK
            } else {
                EXPECT_EQ(box.buttons, MsgButtons::OK);
                EXPECT_EQ(box.icon, MsgIcon::Information);
            }
        }
        // Stops the test if no pointer was set, since last() on an empty list is not allowed.
        ASSERT_FALSE(f.pointer.pointers.isEmpty());
        // A refusal clears the busy pointer; a quit keeps it for the shut-down.
        EXPECT_EQ(f.pointer.pointers.last(), c.allowed ? MousePointer::Hourglass : MousePointer::Default);
        // The hook holds a reference to this case, so it is dropped before the case ends.
        f.box.whileShown = nullptr;
        // A forced quit is never refused nor asked.
        f.box.shown.clear();
        // The case's state is still in place, so force has to override starting up and working
        // printers alike.
        EXPECT_TRUE(app->SrvPreUnload(true));
        EXPECT_TRUE(f.box.shown.isEmpty());
    }
}

TEST_F(QuitTest, TheCloseBoxHidesOnlyANormalWindowAndNeverUnloads) {
    for (WindowState state : {WindowState::Normal, WindowState::Minimized, WindowState::Maximized}) {
        f.window.hidden = false;
        f.window.state = state;
        // True means the unload is cancelled: the window may hide, but the server keeps running. A
        // minimized or maximized window is left as it is.
        EXPECT_TRUE(app->Form_QueryUnload(UnloadMode::Close));
        EXPECT_EQ(f.window.hidden, state == WindowState::Normal);
    }
    EXPECT_FALSE(app->hasUnloaded());
}

TEST_F(QuitTest, AForcedQuitShutsDownInOrderWhilePrinting) {
    app->cmdService_Click();
    ASSERT_TRUE(app->jobs.SrvAddJob(f.Print(1, 1)));
    app->tmrJob_Timer(0);
    // Makes sure the job really reached the printer; otherwise the forced quit would not be tested
    // against a print in hand.
    ASSERT_EQ(app->printers.gPrinterSlot[1].Status, PrinterStatus::Working);
    int ended = 0;
    QList<int> codes;
    // Counts the signal as well as its codes, so a repeated shut-down would show up at the second
    // Unload below.
    QObject::connect(app, &ServerApp::ended, [&](int code) {
        ++ended;
        codes << code;
    });
    f.box.shown.clear();

    app->Unload(UnloadMode::SessionEnd);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(codes, QList<int>{0});
    EXPECT_TRUE(f.box.shown.isEmpty());
    EXPECT_FALSE(app->core.g.gbServiceStarted);
    EXPECT_EQ(f.controls.caption, f.Text(12053));
    for (int element = 1; element < ServerApp::kJobTimers; ++element) EXPECT_FALSE(app->tmrJob[size_t(element)]);
    EXPECT_FALSE(app->database.dbMain);
    EXPECT_EQ(f.tray.calls.last(), QStringLiteral("end"));
    EXPECT_EQ(f.window.calls.last(), QStringLiteral("unload"));
    // Being the last entry, this also shows that nothing is logged after the shut-down message.
    EXPECT_EQ(f.LogEntries().last(), QStringLiteral("QelServer terminated."));
    // The printing job stays queued for the next start.
    EXPECT_EQ(f.StoredJobs().size(), 1);
    // A second quit does not run the shut-down again.
    app->Unload(UnloadMode::ForcedQuit);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(f.LogEntries().filter(QStringLiteral("QelServer terminated.")).size(), 1);
}

TEST_F(QuitTest, AProgramQuitThatIsRefusedLeavesTheServerRunning) {
    app->cmdService_Click();
    // The Cancel matters only if the question is asked; a Program unload that skipped it would end
    // the server and fail the checks below.
    f.box.answers.push_back(MsgAnswer::Cancel);
    app->Unload(UnloadMode::Program);
    EXPECT_FALSE(app->hasUnloaded());
    EXPECT_TRUE(app->core.g.gbServiceStarted);
    EXPECT_TRUE(app->database.dbMain);
}

TEST_F(QuitTest, AFailureInTheQueryHandlerIsLoggedAndTheUnloadGoesOn) {
    // Stands in for the message box so that the handler fails at the moment it tries to show one.
    struct ThrowingBox : MessageBoxPort {
        MsgAnswer MsgBox(const MessageBoxRequest&) override {
            throw Failure(5, QStringLiteral("Invalid procedure call"));
        }
    } box;
    app->core.messageBox = &box;
    // False lets the unload continue, so an error inside the handler must not block the quit.
    EXPECT_FALSE(app->Form_QueryUnload(UnloadMode::Program));
    EXPECT_EQ(f.LogEntries().last(),
              QStringLiteral("frmSrvMain  - Form_QueryUnload - ERROR  0,  1Invalid procedure call"));
}

TEST(ShutdownWhilePrinting, AQuitSignalWaitsForThePrintsInHandAndRunsTheirCompletions) {
    // The printer answers while the shut-down waits, or never (the wait
    // then ends at its bound and the job stays queued for the next start).
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        AppFixture f;
        // Written before Started(), so that the server finds the setting when it starts up and no
        // cmdService_Click is needed.
        f.Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
        ServerApp& app = f.Started();
        app.printsInHandWaitMs = 300;
        ASSERT_TRUE(app.jobs.SrvAddJob(f.Print(1, 1)));
        ASSERT_TRUE(app.jobs.SrvAddJob(f.Print(1, 1)));
        app.tmrJob_Timer(0);
        ASSERT_EQ(f.Fake(1).starts.size(), 1);
        // 100 ms lies well inside the 300 ms bound. The timer fires only if Unload keeps
        // processing events while it waits; a blocking wait would never see the answer.
        if (answers) QTimer::singleShot(100, [&] { f.Fake(1).Finish(QStringLiteral("OK\t")); });
        QElapsedTimer clock;
        clock.start();
        app.Unload(UnloadMode::ForcedQuit);
        EXPECT_TRUE(app.hasUnloaded());
        // The second job was not handed over: the service stopped first.
        EXPECT_EQ(f.StoredJobs().size(), answers ? 1 : 2);
        // Far above the 300 ms bound, so a slow machine passes but an endless wait does not.
        EXPECT_LT(clock.elapsed(), 3000);
        if (!answers) {
            EXPECT_GE(clock.elapsed(), 250);  // the bound, give or take the timer's slack
        }
        EXPECT_EQ(f.LogEntries().last(), QStringLiteral("QelServer terminated."));
    }
}

}  // namespace
