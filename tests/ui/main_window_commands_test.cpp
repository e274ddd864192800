/*
 * Drives the main window's commands by key, mouse and menu action and checks what each one sets
 * off: a signal, a dialog, a deleted job or nothing at all. The fixture writes the busy pointer
 * and the window's request signals into one journal, so the order of a command's steps can be
 * compared as a list of words. A second recorder collects the key presses that get past the
 * window's own handling. Tests that depend on focus or shortcuts show and activate the window
 * first, and tests with several cases empty the recorders before each input.
 */
#include "dialog_fixture_support.h"
#include "main_window_support.h"

#include "ui/about_dialog.h"
#include "ui/message_box.h"
#include "ui/printer_dialog.h"
#include "ui/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include "ui/main_window_views.h"
#include <QTimer>
#include <QWindow>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The busy pointer and the window's signals in one journal, so that the order
// of a command's steps shows.
class JournalPointer : public BusyPointerPort {
public:
    explicit JournalPointer(QStringList& journal) : journal_(journal) {}
    // Only the hourglass counts as busy. Any other code is written as "clear", so the journal
    // cannot tell one ordinary pointer shape from another.
    void SetMousePointer(qint16 code) override { journal_ << (code == MousePointer::Hourglass ? "busy" : "clear"); }

private:
    // Held by reference: the fixture declares the journal before this pointer, so the journal is
    // constructed first and destroyed last.
    QStringList& journal_;
};

// Keys that reach a widget after the window has seen them.
class KeyRecorder : public QObject {
public:
    // Key codes without their modifiers, in order of arrival. Ctrl+Return is recorded as plain
    // Key_Return.
    QList<int> keys;
    // Returning false lets the event go on to the watched object, so recording a key does not
    // change what happens to it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

class MainWindowCommandsTest : public ::testing::Test, public MainWindowFixture {
protected:
    // The base fixture has already built the core, the lists and the window when this body runs.
    // That is why the busy pointer it installed can be replaced here and the window's signals
    // connected.
    MainWindowCommandsTest() : journalPointer(journal) {
        core->busyPointer = &journalPointer;
        printers.MainInitPrinterArray();
        // These slots only write a word. "delete printer" in the journal proves that the request
        // was sent, not that a printer is gone.
        for (auto [signal, name] : {std::pair{&frmSrvMain::printerDeleteRequested, "delete printer"},
                                    std::pair{&frmSrvMain::updateAllRequested, "poll"},
                                    std::pair{&frmSrvMain::reConfigCOMPrintersRequested, "reconfigure"},
                                    std::pair{&frmSrvMain::exitRequested, "exit"}})
            QObject::connect(window.get(), signal, [this, name] { journal << name; });
        // Whatever passes the window's key preview and the list ends here.
        window->centralWidget()->installEventFilter(&passed);
    }
    // Closes dialogs left open by a test that stopped at an ASSERT. The window and the services
    // they work on still exist here, because the base fixture is destroyed after this body.
    ~MainWindowCommandsTest() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && qobject_cast<QDialog*>(w)) w->close();
        QApplication::processEvents();
    }

    // Ids run from 1 and rows from 0, so the selected row 0 is job 1, the one a question names as
    // "1 Order".
    void AddJobs(int n) {
        for (int id = 1; id <= n; ++id)
            lists->lvwJob.append(jobRow(id, QStringLiteral("Order"), 1, 2, QStringLiteral("Lager"), QStringLiteral("WS")));
        lists->lvwJob.setSelected(0);
    }
    // Printer 2, Ready, with a stored record, selected in the list.
    void AddPrinter() {
        // The array index, the slot's id and the key of the stored record are all 2 and have to
        // agree. The tests expect the dialog to report 2 as the slot it edits.
        PrinterSlot& slot = printers.gPrinterSlot[2];
        slot = PrinterInUse(2, 2, QStringLiteral("Lager"));
        printers.SrvPrinterSetStatus(slot, 1, QStringLiteral("Klar"));
        lists->SrvListAddPrinter(slot);
        services->records.records.insert(2, NetworkRecord());
        // This is a row position, not a printer number: printer 2 is the only row and therefore
        // row 0.
        lists->lvwPrinter.setSelected(0);
    }
    // Key focus and shortcuts need an active window, and activation comes from the window system
    // some time after the request, hence the wait. A failed ASSERT here leaves only this helper;
    // the calling test runs on with the failure recorded.
    void ShowActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Expected texts come from the same catalogue as the window's own, so a reworded text does not
    // break the tests that use this.
    QString Text(qint32 id) { return core->texts.LangGetString(id, QString()); }

    QStringList journal;
    JournalPointer journalPointer;
    KeyRecorder passed;
};

// Each item becomes one line made of its path, text and shortcut. The bar entry adds ": " and a
// submenu adds " > ", so New under Printer reads "&Funktioner: &Skrivare > &Ny F3", and a
// separator leaves its path and "-".
TEST_F(MainWindowCommandsTest, MenusShowTheirTranslatedItemsShortcutsAndSeparators) {
    QStringList shown;
    // A std::function and not auto, because the lambda calls itself by name for submenus.
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) shown << path + "-";
            else if (a->menu()) walk(a->menu(), path + a->text() + " > ");
            else shown << path + a->text() + (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString());
            // Checked with empty lists: the items for changing and deleting a printer stay enabled
            // when nothing is selected, and the command has to cope with that.
            EXPECT_TRUE(a->isEnabled() && a->isVisible()) << a->text().toStdString();
        }
    };
    // The walk uses the menu pointer without a test, so every entry of the bar has to carry a
    // menu.
    for (QAction* top : window->menuBar()->actions()) walk(top->menu(), top->text() + ": ");
    EXPECT_EQ(shown, (QStringList{
                         "&Arkiv: &Avsluta",
                         "&Funktioner: &Skrivare > &Ny F3",
                         "&Funktioner: &Skrivare > &Ändra",
                         "&Funktioner: &Skrivare > &Ta Bort",
                         "&Funktioner: &Skrivare > -",
                         "&Funktioner: &Skrivare > &Uppdatera F5",
                         "&Funktioner: &Skrivare > &Fullständig uppdatering Ctrl+F5",
                         "&Funktioner: -",
                         "&Funktioner: &Inställningar",
                         "&Hjälp: &Om Kevra... Shift+F1",
                     }));
    // The notification-area menu is no menu of the bar.
    EXPECT_EQ(window->menuBar()->actions().size(), 3);
}

// Delete on the job list follows the delete button and never reaches the
// list; with Shift, Ctrl or Alt it is the list's own key. The question is
// answered Yes every time.
TEST_F(MainWindowCommandsTest, DeleteOnTheJobList) {
    // serviceRunning only decides whether the loop disables the delete buttons; no service is
    // started. In the second case the key neither deletes nor passes, so a disabled command still
    // keeps Delete from the list. The keypad modifier counts as no modifier.
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool serviceRunning;
        bool deletes;
        bool passes;
    } cases[] = {
        {Qt::NoModifier, false, true, false},     {Qt::NoModifier, true, false, false},
        {Qt::ShiftModifier, false, false, true},  {Qt::ControlModifier, false, false, true},
        {Qt::AltModifier, false, false, true},    {Qt::KeypadModifier, false, true, false},
    };
    ShowActive();
    for (const auto& c : cases) {
        // The case's number for failure messages, taken from its offset in the array. This works
        // only while c is a reference and not a copy.
        const int n = int(&c - cases);
        // Two fresh rows for each case: one deletion leaves 1, none leaves 2, and deleting
        // everything would show as 0.
        lists->lvwJob.clear();
        AddJobs(2);
        box.shown.clear();
        // Yes is ready even where no question is expected, so a question asked by mistake would
        // delete a row and fail the count. Assigning the list also drops an answer left unused by
        // the case before.
        box.answers = {MsgAnswer::Yes};
        journal.clear();
        passed.keys.clear();
        window->setJobDeleteEnabled(!c.serviceRunning);
        window->lvwJob->setFocus();
        QTest::keyClick(window->lvwJob, Qt::Key_Delete, c.modifiers);
        EXPECT_EQ(lists->lvwJob.count(), c.deletes ? 1 : 2) << n;
        EXPECT_EQ(box.texts().size(), c.deletes ? 1 : 0) << n;
        if (c.deletes) {
            // Only the two ends are fixed; what the command does between them is left open.
            EXPECT_EQ(journal.first(), "busy") << n;
            EXPECT_EQ(journal.last(), "clear") << n;
        } else {
            EXPECT_TRUE(journal.isEmpty()) << n;
        }
        EXPECT_EQ(passed.keys.contains(Qt::Key_Delete), c.passes) << n;
    }
}

// The answers are used in turn: No for the single job, Yes for all of them.
TEST_F(MainWindowCommandsTest, DeleteButtonsAskAndDeleteUnderTheBusyPointer) {
    AddJobs(3);
    window->setJobDeleteEnabled(true);
    box.answers = {MsgAnswer::No, MsgAnswer::Yes};
    QTest::mouseClick(window->cmdDeleteJob, Qt::LeftButton);
    EXPECT_EQ(lists->lvwJob.count(), 3);
    // The refused deletion restores the pointer too, so the busy state must end on both paths.
    EXPECT_EQ(journal.last(), "clear");
    QTest::mouseClick(window->cmdDeleteAllJob, Qt::LeftButton);
    EXPECT_EQ(lists->lvwJob.count(), 0);
    // The first question carries the id and name of the selected row, the second has a fixed text.
    // Their order shows which button asked which.
    EXPECT_EQ(box.texts(), (QStringList{core->texts.LangGetString(12041, QStringLiteral("1 Order")), Text(12042)}));
    // The journal is not emptied between the clicks, so its first entry belongs to the refused
    // deletion and its last to the completed one.
    EXPECT_EQ(journal.first(), "busy");
    EXPECT_EQ(journal.last(), "clear");
}

// The journal's slot removes nothing, so the one selected printer serves all the cases and the
// menu item after them.
TEST_F(MainWindowCommandsTest, DeleteOnThePrinterList) {
    AddPrinter();
    ShowActive();
    const struct {
        Qt::KeyboardModifiers modifiers;
        QStringList heard;
    } cases[] = {
        {Qt::NoModifier, {"busy", "delete printer", "clear"}},
        {Qt::ShiftModifier, {}},
        {Qt::ControlModifier, {}},
        {Qt::AltModifier, {}},
    };
    for (const auto& c : cases) {
        journal.clear();
        passed.keys.clear();
        window->lvwPrinter->setFocus();
        QTest::keyClick(window->lvwPrinter, Qt::Key_Delete, c.modifiers);
        EXPECT_EQ(journal, c.heard) << c.modifiers;
        // The key goes one way or the other: either the command ran and the list saw nothing, or
        // the journal is empty and the list got the key.
        EXPECT_EQ(passed.keys.contains(Qt::Key_Delete), c.heard.isEmpty()) << c.modifiers;
    }
    journal.clear();
    window->mnuPrinterDelete->trigger();
    EXPECT_EQ(journal, (QStringList{"busy", "delete printer", "clear"}));
}

// Enter, a double-click and Printer > Change all open the selected printer
// for a change; Ctrl+Enter types no carriage return and passes to the list.
TEST_F(MainWindowCommandsTest, EnterDoubleClickAndChangeOpenTheSelectedPrinter) {
    AddPrinter();
    ShowActive();
    ReportView* list = window->lvwPrinter;
    // Each input is a lambda, so that keys, a mouse click and a menu action can share the same
    // checks below.
    const struct {
        const char* name;
        std::function<void()> input;
        bool opens;
    } cases[] = {
        {"Return", [&] { QTest::keyClick(list, Qt::Key_Return); }, true},
        {"keypad Enter", [&] { QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"Shift+Return", [&] { QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier); }, true},
        {"Ctrl+Return", [&] { QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier); }, false},
        {"double-click",
         [&] {
             // visualRect answers in viewport coordinates, so the double-click has to be sent to
             // the viewport and not to the list.
             const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
         },
         true},
        {"Printer > Change", [&] { window->mnuPrinterEdit->trigger(); }, true},
    };
    for (const auto& c : cases) {
        passed.keys.clear();
        list->setFocus();
        c.input();
        QPointer<PrinterDialog> dialog = VisibleDialog<PrinterDialog>();
        // Compares presence with expectation, so it also fails if Ctrl+Return opens a dialog. It
        // must be an ASSERT because the lines below use the dialog.
        ASSERT_EQ(dialog != nullptr, c.opens) << c.name;
        if (!dialog) {
            EXPECT_TRUE(passed.keys.contains(Qt::Key_Return)) << c.name;
            // Status 1 was set by AddPrinter; a key that opens nothing must leave it alone.
            EXPECT_EQ(printers.gPrinterSlot[2].Status, 1) << c.name;
            continue;
        }
        EXPECT_FALSE(passed.keys.contains(Qt::Key_Return) || passed.keys.contains(Qt::Key_Enter)) << c.name;
        EXPECT_EQ(dialog->glEditPrinterSlot, 2) << c.name;
        // Mode "2" belongs to changing a printer; adding one with F3 gives "1".
        EXPECT_EQ(dialog->mode, QStringLiteral("2")) << c.name;
        // The main window is disabled while the dialog is open, and cancelling has to enable it
        // again or the operator could not go on.
        EXPECT_FALSE(window->isEnabled()) << c.name;
        dialog->cmdCancel->click();
        // Runs the queued events first, so the checks hold whether the dialog finishes closing at
        // once or later.
        QApplication::processEvents();
        EXPECT_TRUE(window->isEnabled()) << c.name;
        EXPECT_EQ(printers.gPrinterSlot[2].Status, 1) << c.name;
    }
    // Nothing selected: nothing to change.
    lists->lvwPrinter.setSelected(-1);
    window->mnuPrinterEdit->trigger();
    EXPECT_EQ(VisibleDialog<PrinterDialog>(), nullptr);
    EXPECT_TRUE(window->isEnabled());
}

// The question is asked in silent mode too. No leaves everything as it was;
// Yes stops the service before the dialog opens, and nothing starts it again
// when the dialog closes.
TEST_F(MainWindowCommandsTest, SettingsStopARunningServiceOnlyAfterYes) {
    // The cases are a running service with the question refused, the same with it accepted, and a
    // stopped service, where nothing is asked.
    const struct {
        bool running;
        std::optional<MsgAnswer> answer;  // none: no question
        QStringList stops;
        bool opens;
    } cases[] = {
        {true, MsgAnswer::No, {}, false},
        {true, MsgAnswer::Yes, {"SrvStopService", "SrvShowServiceStopped"}, true},
        {false, std::nullopt, {}, true},
    };
    core->g.gbSilentMode = 1;
    for (const auto& c : cases) {
        const int n = int(&c - cases);
        // No server sits behind the window, so the flag and the delete buttons are put by hand
        // into the states that belong together: buttons on when the service is stopped.
        core->g.gbServiceStarted = c.running;
        window->setJobDeleteEnabled(!c.running);
        box.shown.clear();
        if (c.answer) box.answers = {*c.answer};
        services->calls.clear();
        journal.clear();

        window->mnuSettings->trigger();

        // An ASSERT, because first() below needs a box that was really shown.
        ASSERT_EQ(box.shown.size(), c.answer ? 1 : 0) << n;
        if (c.answer) {
            const MessageBoxRequest& q = box.shown.first();
            // A carriage return joins the two texts into one question.
            EXPECT_EQ(q.text, Text(12016) + QChar(13) + Text(12017)) << n;
            EXPECT_EQ(q.buttons, MsgButtons::YesNo) << n;
            EXPECT_EQ(q.icon, MsgIcon::Question) << n;
            EXPECT_EQ(q.defaultButton, 1) << n;
            EXPECT_EQ(q.title, core->g.gsAppTitle) << n;
        }
        EXPECT_EQ(services->calls, c.stops) << n;
        // An empty optional is unequal to any answer, so this is true only for the first case, a
        // running service and No.
        const bool stillRunning = c.running && c.answer == MsgAnswer::No;
        // The fake SrvStopService only notes its name, so the flag must have been cleared by the
        // command and not by the service call.
        EXPECT_EQ(core->g.gbServiceStarted, stillRunning) << n;
        // isEnabledTo leaves the window's own state out. The window is disabled while the dialog
        // is open, and isEnabled would then be false for the buttons whatever their own setting.
        EXPECT_EQ(window->cmdDeleteJob->isEnabledTo(window.get()), !stillRunning) << n;
        EXPECT_EQ(window->cmdDeleteAllJob->isEnabledTo(window.get()), !stillRunning) << n;
        EXPECT_TRUE(journal.isEmpty()) << n;  // no busy indication

        QPointer<SettingsDialog> dialog = window->settingsDialog();
        EXPECT_EQ(dialog && dialog->isVisible(), c.opens) << n;
        EXPECT_EQ(window->isEnabled(), !c.opens) << n;
        if (dialog) {
            dialog->cmdCancel->click();
            QApplication::processEvents();
        }
        EXPECT_TRUE(window->isEnabled()) << n;
        EXPECT_EQ(core->g.gbServiceStarted, stillRunning) << n;
    }
}

TEST_F(MainWindowCommandsTest, ShortcutsReachTheirCommands) {
    ShowActive();
    // The focus is in the job list on purpose: the shortcuts belong to the window and must work
    // from any control.
    window->lvwJob->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(journal, (QStringList{"poll"}));
    journal.clear();
    QTest::keyClick(window.get(), Qt::Key_F5, Qt::ControlModifier);
    // Reconfiguring comes before polling, with the busy pointer around both; plain F5 polls
    // without it.
    EXPECT_EQ(journal, (QStringList{"busy", "reconfigure", "poll", "clear"}));

    QTest::keyClick(window.get(), Qt::Key_F3);
    QPointer<PrinterDialog> added = VisibleDialog<PrinterDialog>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->mode, QStringLiteral("1"));
    EXPECT_FALSE(window->isEnabled());
    added->cmdCancel->click();
    QApplication::processEvents();
    ASSERT_TRUE(window->isEnabled());

    // The About box leaves the main window usable; a second Shift+F1 shows
    // the same box.
    ShowActive();
    // Unlike the printer dialog, this box leaves the main window enabled, so the same shortcut can
    // be pressed again while it is open.
    QTest::keyClick(window.get(), Qt::Key_F1, Qt::ShiftModifier);
    QPointer<AboutDialog> about = window->aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(window->isEnabled());
    // The box may have taken the activation, and the window's shortcuts need it back.
    ShowActive();
    QTest::keyClick(window.get(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(window->aboutDialog(), about.data());
    about->close();
}

// Every dialog and box stays above the main window (its transient parent,
// so only the main window has a taskbar entry) and shows the program's own
// picture; the About box shows it too, and Enter closes the box.
TEST_F(MainWindowCommandsTest, DialogsAndBoxesStayAboveTheWindowWithTheProgramsPicture) {
    ShowActive();
    const QImage picture = pixels(window->images().imlPicture32.picture(1));
    // A widget has a window handle only once its native window exists, so this is to be called on
    // a dialog already shown. A failed ASSERT leaves only the lambda.
    const auto expectOwnedAndMarked = [&](QWidget& dialog, const char* name) {
        ASSERT_NE(dialog.windowHandle(), nullptr) << name;
        EXPECT_EQ(dialog.windowHandle()->transientParent(), window->windowHandle()) << name;
        EXPECT_EQ(pixels(dialog.windowIcon(), 32), picture) << name;
    };

    QTest::keyClick(window.get(), Qt::Key_F3);
    QPointer<PrinterDialog> printer = VisibleDialog<PrinterDialog>();
    ASSERT_NE(printer, nullptr);
    expectOwnedAndMarked(*printer, "printer dialog");
    printer->cmdCancel->click();
    QApplication::processEvents();

    ShowActive();
    QTest::keyClick(window.get(), Qt::Key_F1, Qt::ShiftModifier);
    QPointer<AboutDialog> about = window->aboutDialog();
    ASSERT_NE(about, nullptr);
    expectOwnedAndMarked(*about, "About box");
    EXPECT_EQ(about->picIcon->pixmap().toImage(), picture);
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.data()));
    // The order matters: Enter on System Info must leave the box open, or there would be no box
    // left to try Enter in the text field. The loop ends at the text field because that press is
    // meant to close it.
    for (QWidget* focus : {static_cast<QWidget*>(about->cmdSysInfo), static_cast<QWidget*>(about->Text1)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        if (focus == about->Text1) break;
        ASSERT_FALSE(about.isNull()) << "Enter on System Info pressed OK";
    }
    // isNull is asked first, since the box may be deleted and not just hidden.
    EXPECT_TRUE(WaitFor([&] { return about.isNull() || !about->isVisible(); }));

    // A real box, asked while the window is the active one.
    ShowActive();
    QString boxName;
    // MsgBox does not return until the box is closed, so the checks are queued beforehand and run
    // inside its event loop. Closing the box at the end is what lets the test go on. If no box
    // appears, boxName stays empty and the last comparison fails.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        boxName = box->metaObject()->className();
        expectOwnedAndMarked(*box, "message box");
        box->close();
    });
    MessageBoxRequest request;
    request.text = QStringLiteral("Hej");
    // A real message box, not the scripted one that the fixture gives the core.
    QtMessageBox().MsgBox(request);
    EXPECT_EQ(boxName, QStringLiteral("QMessageBox"));
}

// Escape is the quit request wherever the focus is in the window, like
// File > Exit; it never reaches the control.
TEST_F(MainWindowCommandsTest, EscapeAndExitAskToQuit) {
    AddJobs(1);
    ShowActive();
    // Both lists and the window itself take a turn, as each could handle the key in its own way.
    for (QWidget* focus : {static_cast<QWidget*>(window->lvwJob), static_cast<QWidget*>(window->lvwPrinter),
                           static_cast<QWidget*>(window.get())}) {
        journal.clear();
        passed.keys.clear();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(journal, (QStringList{"exit"})) << focus->objectName().toStdString();
        EXPECT_TRUE(passed.keys.isEmpty());
    }
    journal.clear();
    // A letter key must not ask to quit: the single "exit" below comes from the menu item alone.
    QTest::keyClick(window->lvwJob, Qt::Key_A);
    window->mnuExit->trigger();
    EXPECT_EQ(journal, (QStringList{"exit"}));
}

// The lists answer the keys as lists do: Down, End and Home move the
// selection by rows, and Tab takes the focus on to the next control.
TEST_F(MainWindowCommandsTest, KeysMoveTheSelectionByRowsAndTabLeavesTheList) {
    AddJobs(5);
    ShowActive();
    window->lvwJob->setFocus();
    // The steps build on each other. From row 0 of five, Down gives 1, End gives 4, Up gives 3 and
    // Home returns to 0.
    const struct {
        Qt::Key key;
        int selected;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_End, 4}, {Qt::Key_Up, 3}, {Qt::Key_Home, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(window->lvwJob, step.key);
        EXPECT_EQ(lists->lvwJob.selected(), step.selected) << step.key;
    }
    QTest::keyClick(window->lvwJob, Qt::Key_Tab);
    EXPECT_FALSE(window->lvwJob->hasFocus());
    // Losing the focus does not touch the selection, so a delete command still has its row.
    EXPECT_EQ(lists->lvwJob.selected(), 0);
}

TEST_F(MainWindowCommandsTest, BecomingActiveGivesThePrinterListTheFocus) {
    ShowActive();
    window->lvwJob->setFocus();
    // A second top-level window takes the activation away, so that the main window can become
    // active anew.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ShowActive();
    EXPECT_TRUE(window->lvwPrinter->hasFocus());
    // A list that cannot take the focus is left alone.
    window->lvwJob->setFocus();
    // A disabled widget cannot take the focus. The job list got it just before, so the printer
    // list does not hold it from the first half of the test.
    window->lvwPrinter->setEnabled(false);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ShowActive();
    EXPECT_FALSE(window->lvwPrinter->hasFocus());
}

}  // namespace
