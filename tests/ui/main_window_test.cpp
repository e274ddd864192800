/*
 * Checks the main window as the operator sees it: what the lists, the status bar and the message
 * boxes show, how the window goes to the notification area and comes back, and whether everything
 * fits. Tests change the lists, the printer slots or the tray through their own calls and then
 * read the result from the Qt widgets, as item data, geometry or pixels. Pictures are compared as
 * images with the window's own picture lists. The tray and picture fixtures extend the first one,
 * and the last of them also fills the lists and saves PNG files for a person to look at.
 */
#include "main_window_support.h"

#include "ui/main_window_views.h"
#include "support/wait_for.h"
#include "ui/message_box.h"
#include "ui/qt_translations.h"
#include "ui/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include "ui/main_window_views.h"
#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test, public MainWindowFixture {
protected:
    // The models are reached through the views, so a test reads what is displayed and not the list
    // object it has just written to.
    QAbstractItemModel& printerView() { return *window->lvwPrinter->model(); }
    QAbstractItemModel& jobView() { return *window->lvwJob->model(); }
    QImage small(const QString& key) { return pixels(window->images().imlPicture16.picture(key)); }
    // Positions count from 1: types are 1 to 9, statuses 10 to 15 and traffic states 16 to 18.
    // small(11) is therefore the second status, Ready.
    QImage small(int position) { return pixels(window->images().imlPicture16.picture(position)); }
};

TEST_F(MainWindowTest, PrinterRowsShowTypeAndStatusPicturesAndGreyWhilePassive) {
    lists->SrvListAddPrinter(PrinterInUse(3, 2, QStringLiteral("Lager 2")));
    lists->SrvListSetPrinterStatus(3, printers.gvStatusPassive, QStringLiteral("Passiv"));
    // Column 0 holds the name with the type's picture, column 1 the status with its own.
    const QModelIndex row = printerView().index(0, 0), status = printerView().index(0, 1);
    EXPECT_EQ(row.data().toString(), QStringLiteral("Lager 2"));
    EXPECT_EQ(pixels(row.data(Qt::DecorationRole)), small(QStringLiteral("PType2")));
    // Nine types and six statuses make 15 the last status picture, the one for Passive.
    EXPECT_EQ(pixels(status.data(Qt::DecorationRole)), small(15));

    const QPalette& p = window->lvwPrinter->palette();
    const QColor grey = p.color(QPalette::Disabled, QPalette::Text);
    const QColor text = p.color(QPalette::Active, QPalette::WindowText);
    // If the palette gave both roles one colour, the checks below would pass without proving
    // anything.
    ASSERT_NE(grey, text);
    EXPECT_EQ(row.data(Qt::ForegroundRole).value<QBrush>().color(), grey);
    EXPECT_EQ(status.data(Qt::ForegroundRole).value<QBrush>().color(), grey);
    lists->SrvListSetPrinterStatus(3, printers.gvStatusReady, QStringLiteral("Klar"));
    // The indexes taken above still hold, since no row came or went, and data() reads the current
    // value each time. The grey has to go from the whole row, not just from the status column.
    EXPECT_EQ(row.data(Qt::ForegroundRole).value<QBrush>().color(), text);
    EXPECT_EQ(status.data(Qt::ForegroundRole).value<QBrush>().color(), text);
    EXPECT_EQ(pixels(status.data(Qt::DecorationRole)), small(11));
    EXPECT_EQ(status.data().toString(), QStringLiteral("Klar"));

    // A type without a picture of its own still gets its row, without a picture.
    lists->SrvListAddPrinter(PrinterInUse(4, 12, QStringLiteral("Ny typ")));
    // The picture keys end at PType9, so type 12 finds none. The row is the second one, index 1.
    EXPECT_EQ(printerView().index(1, 0).data().toString(), QStringLiteral("Ny typ"));
    // The role has to give no value at all; an empty picture would still count as valid.
    EXPECT_FALSE(printerView().index(1, 0).data(Qt::DecorationRole).isValid());
    // The job list has no pictures.
    lists->lvwJob.append(jobRow(1, QStringLiteral("Order"), 2, 3, QStringLiteral("Lager 2"), QStringLiteral("WS1")));
    EXPECT_FALSE(jobView().index(0, 0).data(Qt::DecorationRole).isValid());
}

// The columns are sized once from the lists' widths at start-up: the printer
// columns leave 90 twips of the list free, the job columns 320; a later resize
// leaves them alone.
TEST_F(MainWindowTest, ColumnWidthsComeFromTheListsAndStay) {
    // These widths are in twips, 1440 to the inch. At 96 dots per inch, the 90 left free are 6
    // pixels and the 320 about 21.
    const ListGeometry g = window->listGeometry();
    // Guards the comparisons: with a list of hardly any width they would say little about the
    // columns.
    ASSERT_GT(g.printerListWidth, 1000);
    auto sum = [](ReportView* v) {
        int s = 0;
        for (int c = 0; c < v->header()->count(); ++c) s += v->header()->sectionSize(c);
        return s;
    };
    const int printerPx = sum(window->lvwPrinter), jobPx = sum(window->lvwJob);
    // The tolerance leaves room for rounding, as the widths end up in whole pixels. The job list
    // gets a wider one.
    EXPECT_NEAR(printerPx, TwipsToPixels(*window, g.printerListWidth - 90), 2);
    EXPECT_NEAR(jobPx, TwipsToPixels(*window, g.jobListWidth - 320), 4);
    EXPECT_EQ(window->lvwJob->header()->count(), 4);
    EXPECT_EQ(jobView().headerData(3, Qt::Horizontal).toString(), QStringLiteral("Arbetsstation"));
    // The sum was taken before the window was widened by 300 pixels and shown; a column that
    // stretched with the list would change it.
    window->resize(window->width() + 300, window->height());
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(sum(window->lvwPrinter), printerPx);
    window->hide();
}

TEST_F(MainWindowTest, StatusPanelsShowTextsAndPictures) {
    StatusBarView& bar = *window->panSB;
    // HOST7 is the host name the fixture passes when it sets up the lists.
    EXPECT_EQ(bar.textOf(1)->text(), QStringLiteral("Kevra - Printerserver HOST7"));
    EXPECT_EQ(bar.pictureOf(1)->pixmap().toImage(), small(1));
    // Position 18 is the last small picture, no traffic, which the fixture sets at start-up.
    EXPECT_EQ(bar.pictureOf(3)->pixmap().toImage(), small(18));
    lists->SrvSetServiceStatus(printers.gvStatusStarted);
    EXPECT_EQ(bar.textOf(2)->text(), QStringLiteral("Startad"));
    // A started service shows the same picture as a ready printer, number 11.
    EXPECT_EQ(bar.pictureOf(2)->pixmap().toImage(), small(11));
    lists->SrvSetTrafficStatus(printers.gvTrafficJob);
    EXPECT_EQ(bar.pictureOf(3)->pixmap().toImage(), small(16));
    // The traffic panel speaks by its picture alone; its text stays empty even with traffic.
    EXPECT_EQ(bar.textOf(3)->text(), QString());
    core->g.gbSilentMode = 1;
    // The caption is put together again by this call, after the flag is set.
    lists->SrvSetSilentModeText();
    EXPECT_EQ(bar.textOf(1)->text(), QStringLiteral("Kevra - Printerserver HOST7 - Tyst läge"));
}

// Qt's own buttons speak the language of the program's texts.
TEST_F(MainWindowTest, MessageBoxButtonsReadInTheTextsLanguage) {
    const struct {
        MsgButtons buttons;
        QStringList texts;
    } cases[] = {{MsgButtons::YesNo, {"&Ja", "&Nej"}}, {MsgButtons::OKCancel, {"OK", "Avbryt"}}};
    for (const auto& c : cases) {
        QStringList shown;
        // MsgBox blocks in its own event loop, so the reading of the buttons is queued first and
        // runs inside it. Rejecting the box lets MsgBox return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* b : box->buttons()) shown << b->text();
            box->reject();
        });
        MessageBoxRequest request;
        request.text = QStringLiteral("Radera?");
        request.buttons = c.buttons;
        QtMessageBox().MsgBox(request);
        // The order of the buttons depends on the platform's style, so both lists are sorted and
        // only the texts count.
        shown.sort();
        QStringList wanted = c.texts;
        wanted.sort();
        EXPECT_EQ(shown, wanted);
    }
    // The text boxes' context menus: a line box's and a text area's.
    QLineEdit line;
    QPlainTextEdit area;
    // The caller owns a standard context menu, hence the unique_ptr.
    const std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
    const std::unique_ptr<QMenu> areaMenu(area.createStandardContextMenu());
    for (QMenu* menu : {lineMenu.get(), areaMenu.get()}) {
        QStringList items;
        // An item's text may carry its shortcut after a tab. Keeping the part before it turns
        // "&Ångra", tab, "Ctrl+Z" into "&Ångra".
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items << a->text().section(QLatin1Char('\t'), 0, 0);
        // Both are checked: the translated item is there and the English one is not.
        EXPECT_TRUE(items.contains(QStringLiteral("&Ångra"))) << items.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(items.contains(QStringLiteral("&Undo"))) << items.join(QStringLiteral(", ")).toStdString();
    }
    // Program codes and Qt's language names differ: "SE" becomes "sv" and "DK" becomes "da". An
    // unknown code gives an empty string.
    for (const auto& [code, language] : {std::pair{"SE", "sv"}, {"uk", "en"}, {"DK", "da"}, {"NO", "nb"},
                                         {"FI", "fi"}, {"XX", ""}})
        EXPECT_EQ(QtLanguageOf(QString::fromLatin1(code)), QString::fromLatin1(language)) << code;
}

TEST_F(MainWindowTest, ControlsAndCommands) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" Kevra - Printerserver"));
    EXPECT_EQ(window->mnuSTPopupRestore->text(), QStringLiteral("&Återställ"));
    EXPECT_EQ(window->cmdDeleteAllJob->text(), QStringLiteral("Radera ALLA jobb"));
    // All three buttons start disabled; they stay so until the controls port enables them.
    for (QPushButton* b : {window->cmdService, window->cmdDeleteJob, window->cmdDeleteAllJob})
        EXPECT_FALSE(b->isEnabled());

    // The calls go through the interface the window implements, not through the window's own type.
    MainControlsPort& controls = *window;
    // One call has to change both the button and the tray menu item, or the two would offer
    // different actions.
    controls.setServiceCaption(QStringLiteral("Stoppa tjänst"));
    EXPECT_EQ(window->cmdService->text(), QStringLiteral("Stoppa tjänst"));
    EXPECT_EQ(window->mnuSTPopupService->text(), QStringLiteral("Stoppa tjänst"));
    controls.setJobDeleteEnabled(true);
    EXPECT_TRUE(window->cmdDeleteJob->isEnabled());
    EXPECT_TRUE(window->cmdDeleteAllJob->isEnabled());
    // Enabling the delete buttons must leave the service button alone: the two settings are
    // separate.
    EXPECT_FALSE(window->cmdService->isEnabled());
    // click() on a disabled button does nothing, so the button has to be enabled before its signal
    // can be expected.
    controls.setServiceEnabled(true);

    QStringList heard;
    QObject::connect(window.get(), &frmSrvMain::serviceRequested, [&] { heard << "service"; });
    QObject::connect(window.get(), &frmSrvMain::exitRequested, [&] { heard << "exit"; });
    QObject::connect(window.get(), &frmSrvMain::restoreRequested, [&] { heard << "restore"; });
    window->cmdService->click();
    // The menu's service item is always there, whatever the button's state.
    controls.setServiceEnabled(false);
    window->mnuSTPopupService->trigger();
    window->mnuSTPopupExit->trigger();
    window->mnuSTPopupRestore->trigger();
    // "service" stands twice: once from the button and once from the menu item, which was
    // triggered after the button had been disabled.
    EXPECT_EQ(heard, (QStringList{"service", "service", "exit", "restore"}));
}

// The commands act on the list's own selection, so a row the operator picks
// must become it, and a selection the program sets must show.
TEST_F(MainWindowTest, SelectionIsTheListsInBothDirections) {
    for (int id = 1; id <= 4; ++id)
        lists->lvwJob.append(jobRow(id, QStringLiteral("J"), 1, 1, QStringLiteral("P"), QStringLiteral("WS")));
    QItemSelectionModel& view = *window->lvwJob->selectionModel();
    // The Rows flag widens the choice from the one cell in column 1 to the whole of row 2, as a
    // click by the operator would.
    view.setCurrentIndex(jobView().index(2, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(lists->lvwJob.selected(), 2);

    lists->lvwJob.removeAt(0);  // the selection follows its row
    // Row 2 moves up to row 1 when row 0 goes. A selection kept as a bare number would now point
    // at the next job, and a delete would hit the wrong one.
    EXPECT_EQ(lists->lvwJob.selected(), 1);
    EXPECT_EQ(view.currentIndex().row(), 1);

    // The view moves its current row off a removed row; the list has no
    // selection then, and the view shows none.
    lists->lvwJob.removeAt(1);
    // With the selected row itself gone, the list reports -1 and does not fall to a neighbour, so
    // no command acts on a row nobody picked.
    EXPECT_EQ(lists->lvwJob.selected(), -1);
    EXPECT_TRUE(view.selectedRows().isEmpty());

    lists->lvwJob.setSelected(0);
    // The other direction: the program sets the selection and the view has to show it.
    EXPECT_TRUE(view.isRowSelected(0));
    EXPECT_EQ(lists->lvwJob.selected(), 0);
}

// A burst of requests appends a row each and shows the traffic pictures, with
// the event loop run between them: the job list and the status bar are drawn a
// bounded number of times, not once a request, and show the last row and
// picture once the burst has been drawn.
TEST_F(MainWindowTest, ABurstOfNewJobsIsDrawnABoundedNumberOfTimes) {
    // Counts the paint events of the object it is installed on and returns false, so the painting
    // still takes place.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter, barCounter;
    window->show();
    QApplication::processEvents();
    ReportView& view = *window->lvwJob;
    // A scrolling view paints its rows on the viewport, so the filter sits there and not on the
    // view.
    view.viewport()->installEventFilter(&counter);
    window->panSB->pictureOf(3)->installEventFilter(&barCounter);
    QElapsedTimer clock;
    clock.start();
    constexpr int kRows = 400;
    for (int id = 1; id <= kRows; ++id) {
        lists->SrvShowTraffic(printers.gvTrafficOther);
        lists->lvwJob.append(jobRow(id, QStringLiteral("J"), 1, 1, QStringLiteral("P"), QStringLiteral("WS")));
        // One removal at the end of the burst puts both kinds of change into it: 400 rows
        // appended, 399 left.
        if (id == kRows) lists->lvwJob.removeAt(0);
        lists->SrvShowTraffic(printers.gvTrafficJob);
        // Running the loop in every round gives a repaint the chance to happen each time; without
        // it the paints would merge by themselves and the bound would prove nothing.
        QApplication::processEvents();
        QTest::qWait(1);
    }
    // One paint for each repaint interval that has passed, plus two for the start and the end.
    // With an interval of 50 ms, a burst of 1000 ms would allow 22 paints for 400 rows.
    const int bound = 2 + int(clock.elapsed() / RepaintThrottle::kRepaintMs);
    EXPECT_LE(counter.paints, bound);
    EXPECT_LE(barCounter.paints, bound);
    EXPECT_EQ(window->panSB->pictureOf(3)->pixmap().toImage(), small(16));
    // The last changes may still be waiting for their repaint, so the view gets up to two seconds
    // to catch up before its layout is checked.
    WaitFor([&] { return !view.repaintPending(); }, 2000);
    QApplication::processEvents();
    view.scrollToBottom();
    QApplication::processEvents();
    // With 399 rows the last index is 398, that is kRows - 2; it holds job 400.
    const QModelIndex last = jobView().index(kRows - 2, 0);
    EXPECT_EQ(last.data().toString(), QStringLiteral("400 J"));
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(last)));
    // Looks the row up from its own position: the layout has to match the model after the delayed
    // drawing, or a click would land on another job.
    EXPECT_EQ(view.indexAt(view.visualRect(last).center()).row(), kRows - 2);
    window->hide();
}

class TrayTest : public MainWindowTest {
protected:
    SystemTray& tray() { return window->systemTray(); }
};

TEST_F(TrayTest, TipIsTheCaptionWhenEmptyAndAtMost63Characters) {
    // Starting the tray also shows the window, as the next line checks. An empty tip is replaced
    // by the window's caption.
    tray().STInit(QString());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tray().icon().toolTip(), window->windowTitle());
    const QString seventy = QString(70, QLatin1Char('x'));
    // One tip over the limit is cut from 70 to 63 characters; the next, of exactly 63, has to stay
    // whole.
    tray().STSetToolTip(seventy);
    EXPECT_EQ(tray().icon().toolTip(), seventy.left(63));
    tray().STSetToolTip(QString(63, QLatin1Char('y')));
    EXPECT_EQ(tray().icon().toolTip().size(), 63);
    tray().STSetToolTip(QString());
    EXPECT_EQ(tray().icon().toolTip(), window->windowTitle());
    tray().STEnd();
    window->hide();
}

TEST_F(TrayTest, IconShowsTheWindowIconThenTheServicePictures) {
    tray().STInit(QStringLiteral("tip"));
    // Before any service picture is set, the icon is large picture 1, the window's own.
    EXPECT_EQ(pixels(tray().icon().icon(), 32), pixels(window->images().imlPicture32.picture(1)));
    tray().STSetIcon(TrayPicture::ServiceStarted);
    // The array counts from 0 and the picture list from 1 with nine printer types first, so
    // picService32[1] is the list's picture 11.
    EXPECT_EQ(pixels(tray().icon().icon(), 32), pixels(window->images().picService32[1]));
    tray().STSetIcon(TrayPicture::ServiceStopped);
    EXPECT_EQ(pixels(tray().icon().icon(), 32), pixels(window->images().picService32[2]));
    tray().STEnd();
    window->hide();
}

TEST_F(TrayTest, ClicksOnTheIcon) {
    // Says outright that a notification area exists, so the test does not depend on the desktop it
    // runs on.
    tray().setNotificationArea(true);
    // Only a double-click restores; a single click or a middle click does nothing.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        // The reasons are passed in directly, without a real mouse over a real icon. The window
        // has not been shown yet, so a wrong restore would make it visible.
        tray().STMouseMove(reason);
        EXPECT_FALSE(window->isVisible()) << reason;
        EXPECT_FALSE(window->mnuSTPopupSys->isVisible()) << reason;
    }
    tray().STMouseMove(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowState(), WindowState::Normal);

    // Shown maximised, it comes back normal.
    window->showMaximized();
    tray().STMouseMove(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(window->windowState(), WindowState::Normal);

    tray().STMouseMove(QSystemTrayIcon::Context);
    EXPECT_TRUE(window->mnuSTPopupSys->isVisible());
    window->mnuSTPopupSys->hide();

    // While a dialog has the window disabled the icon ignores the mouse.
    window->hide();
    // A disabled window stands for an open dialog. Restoring it or opening its menu then would
    // give the operator commands the dialog is meant to block.
    window->setEnabled(false);
    tray().STMouseMove(QSystemTrayIcon::DoubleClick);
    tray().STMouseMove(QSystemTrayIcon::Context);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->mnuSTPopupSys->isVisible());
    window->setEnabled(true);
}

// The close box and minimising send the window to the notification area; with
// no notification area the window is minimised instead, never hidden.
TEST_F(TrayTest, CloseAndMinimiseHideOnlyWhereTheWindowCanComeBack) {
    // before is set while the window is hidden. visibleAfter false means that it went to the
    // notification area.
    struct Case {
        bool notificationArea;
        WindowState before;
        bool minimise;  // minimise instead of the close box
        bool visibleAfter;
        WindowState after;
    };
    // With an area, a normal window is hidden and keeps its state when closed, or is hidden as
    // minimised. Without one, both ways end visible and minimised. A maximised window that is
    // closed stays as it is in either case, as the second and the sixth rows show.
    const Case cases[] = {
        {true, WindowState::Normal, false, false, WindowState::Normal},
        {true, WindowState::Maximized, false, true, WindowState::Maximized},
        {false, WindowState::Minimized, false, true, WindowState::Minimized},
        {true, WindowState::Normal, true, false, WindowState::Minimized},
        {false, WindowState::Normal, false, true, WindowState::Minimized},
        {false, WindowState::Maximized, false, true, WindowState::Maximized},
        {false, WindowState::Normal, true, true, WindowState::Minimized},
    };
    for (const Case& c : cases) {
        tray().setNotificationArea(c.notificationArea);
        window->setWindowState(c.before);
        window->show();
        QApplication::processEvents();
        if (c.minimise) {
            window->setWindowState(WindowState::Minimized);
        } else {
            QCloseEvent close;
            // sendEvent delivers at once, so the answer can be read on the next line. The window
            // has to refuse the event in all the cases, because accepting it would let the close
            // go through.
            QApplication::sendEvent(window.get(), &close);
            EXPECT_FALSE(close.isAccepted());
        }
        // Hiding or minimising may be finished only by queued events, so they run before the state
        // is read.
        QApplication::processEvents();
        const int n = int(&c - cases);
        EXPECT_EQ(window->isVisible(), c.visibleAfter) << "case " << n;
        EXPECT_EQ(window->windowState(), c.after) << "case " << n;
        // Back to a hidden, normal window, so that no case inherits the state of the one before.
        window->hide();
        window->setWindowState(WindowState::Normal);
    }
    // While a dialog is open minimising does not hide the window.
    tray().setNotificationArea(true);
    window->show();
    // Disabled as by an open dialog: hiding the window now would leave the dialog without its main
    // window.
    window->setEnabled(false);
    window->setWindowState(WindowState::Minimized);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    window->setEnabled(true);
    window->hide();
}

// The panel that holds the notification area may go or come while the
// program runs: the close box and minimising ask at that moment.
TEST_F(TrayTest, TheNotificationAreaIsAskedForWhenTheWindowIsClosedOrMinimised) {
    bool panel = true;
    // The probe reads panel by reference, so changing the variable changes the answer without
    // telling the tray. An answer remembered from an earlier round would fail the next one.
    tray().setNotificationAreaProbe([&] { return panel; });
    for (bool minimise : {false, true}) {
        SCOPED_TRACE(minimise);
        // Absent, present and absent again: both the coming and the going of the area are covered.
        for (bool available : {false, true, false}) {
            panel = available;
            window->setWindowState(WindowState::Normal);
            window->show();
            QApplication::processEvents();
            if (minimise) {
                window->setWindowState(WindowState::Minimized);
            } else {
                QCloseEvent close;
                QApplication::sendEvent(window.get(), &close);
            }
            QApplication::processEvents();
            EXPECT_EQ(window->isVisible(), !available) << available;
            // Only closing with an area present leaves the state normal. Minimising sets it in any
            // case, and closing without an area falls back to it.
            EXPECT_EQ(window->windowState(), available && !minimise ? WindowState::Normal : WindowState::Minimized)
                << available;
            window->hide();
        }
    }
    window->setWindowState(WindowState::Normal);
}

class MainWindowPictureTest : public MainWindowTest {
protected:
    // The window as an operator sees it at work: four printers in different
    // states, five queued jobs, the service running.
    void Fill() {
        const struct {
            qint32 id, type;
            const char* name;
            qint32 status;
        } rows[] = {{1, 1, "Lager Nord", 1}, {2, 3, "Pallmärkning", 0}, {3, 6, "Kontor (nätverk)", 4},
                    {4, 4, "Utlastning", 5}};
        for (const auto& r : rows) {
            PrinterSlot& slot = printers.gPrinterSlot[size_t(r.id)];
            slot = PrinterInUse(r.id, r.type, QString::fromUtf8(r.name));
            // Status 4 gets a text of its own, "Papper slut"; the others show their status word.
            printers.SrvPrinterSetStatus(slot, r.status,
                                         r.status == 4 ? QStringLiteral("Papper slut") : printers.SrvStatusWord(r.status));
            lists->SrvListAddPrinter(slot);
            // The status word and the shown text are passed separately, so printer 3 keeps the
            // word of its status while the row reads "Papper slut".
            lists->SrvListSetPrinterStatus(r.id, printers.SrvStatusWord(r.status), slot.StatusText);
        }
        const char* stations[] = {"LAGER01", "KONTOR2 (anna)", "LAGER01", "PACK3 (erik)", "KONTOR2 (anna)"};
        // The index shapes each row: i = 0 gives job 101, "Order 550", 1 copy on printer 1; i = 4
        // gives job 105, "Order 554", 9 copies on printer 2. The number 1 + i % 3 matches rows[i %
        // 3] only because the first three printers have the ids 1 to 3 in order.
        for (int i = 0; i < 5; ++i)
            lists->lvwJob.append(jobRow(101 + i, i % 2 ? QStringLiteral("Pallsedel") : QStringLiteral("Order 55%1").arg(i),
                                        1 + i * 2, 1 + i % 3, QString::fromUtf8(rows[i % 3].name),
                                        QString::fromUtf8(stations[i])));
        lists->lvwJob.setSelected(1);
        lists->SrvSetServiceStatus(printers.gvStatusStarted);
        lists->SrvSetTrafficStatus(printers.gvTrafficJob);
        window->setServiceCaption(QStringLiteral("Stoppa tjänst"));
        window->setServiceEnabled(true);
    }

    // Every status-bar panel lies inside the bar beside the next, with its
    // whole text; every list column lies inside its list with its whole
    // header text.
    void ExpectWhole(const std::string& where, bool columns = true) {
        StatusBarView& bar = *window->panSB;
        // The first free x position after the panels seen so far. QRect::right() is the last pixel
        // inside, hence the + 1 below.
        int right = 0;
        for (int p = 1; p <= 3; ++p) {
            const QLabel* text = bar.textOf(p);
            const QWidget* frame = text->parentWidget();
            EXPECT_GE(frame->x(), right) << where << ": panel " << p << " starts inside the one before";
            right = frame->geometry().right() + 1;
            EXPECT_LE(right, bar.width()) << where << ": panel " << p;
            // The label must be at least as wide as its text in its own font, or the end would be
            // cut off.
            EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text())) << where << ": panel " << p;
            EXPECT_TRUE(frame->rect().contains(text->geometry())) << where << ": panel " << p;
        }
        // Columns keep their start-up widths, so at a small window size only the panels can be
        // expected to fit.
        if (!columns) return;
        for (ReportView* v : {window->lvwPrinter, window->lvwJob}) {
            QHeaderView* h = v->header();
            for (int c = 0; c < h->count(); ++c) {
                const QString title = v->model()->headerData(c, Qt::Horizontal).toString();
                // A column's end is its position in the viewport plus its width; past the
                // viewport's edge it would be reached only by scrolling.
                EXPECT_LE(h->sectionViewportPosition(c) + h->sectionSize(c), v->viewport()->width())
                    << where << ": " << title.toStdString();
                EXPECT_GE(h->sectionSize(c), h->fontMetrics().horizontalAdvance(title))
                    << where << ": " << title.toStdString();
            }
        }
    }

    // The folder lies beside the one named by the environment variable and is created if needed.
    // On failure the path is empty, so the caller's save fails and its ASSERT reports it.
    static QString ScreenshotPath(const QString& name) {
        const QString folder = qEnvironmentVariable("KEVRA_BIN_DIR") + QStringLiteral("/../screenshots");
        if (!QDir().mkpath(folder)) return {};
        return QDir(folder).filePath(name);
    }
};

// The panels share the bar in their proportions, and stay whole at the
// window's default size, at the least size it can be made and with the
// longer silent-mode text.
TEST_F(MainWindowPictureTest, StatusPanelsAndColumnsAreWholeAtEverySize) {
    Fill();
    window->show();
    QApplication::processEvents();
    ExpectWhole("default size");
    const QWidget* first = window->panSB->textOf(1)->parentWidget();
    const QWidget* second = window->panSB->textOf(2)->parentWidget();
    // Pins the proportions: the first panel takes more than twice the width of the second.
    EXPECT_GT(first->width(), 2 * second->width());

    core->g.gbSilentMode = 1;
    lists->SrvSetSilentModeText();
    // The columns keep their widths at set-up: a narrower list scrolls.
    for (const auto& [size, columns] : {std::pair{QSize(1, 1), false}, std::pair{QSize(1400, 700), true}}) {
        // Qt does not go below a window's minimum size, so asking for 1 by 1 gives the least size
        // it can have. The message below names the size really reached.
        window->resize(size);
        QApplication::processEvents();
        ExpectWhole(QStringLiteral("%1x%2").arg(window->width()).arg(window->height()).toStdString(), columns);
    }
    window->hide();
}

// Renders the window with both lists filled, the status bar and the
// notification-area menu into one picture, for a person to look at:
// <build>/screenshots/main_window.png.
TEST_F(MainWindowPictureTest, RendersWithListsStatusBarAndTrayMenu) {
    Fill();
    window->show();
    QApplication::processEvents();
    // Every row is laid out where the operator can see it.
    for (ReportView* v : {window->lvwPrinter, window->lvwJob})
        for (int r = 0; r < v->model()->rowCount(); ++r)
            EXPECT_TRUE(v->viewport()->rect().contains(v->visualRect(v->model()->index(r, 0)))) << r;

    const QPixmap shot = window->grab();
    // popup() returns at once, where exec() would wait for a choice, so the open menu can be drawn
    // here.
    window->mnuSTPopupSys->popup(QPoint(0, 0));
    QApplication::processEvents();
    const QPixmap menu = window->mnuSTPopupSys->grab();
    window->mnuSTPopupSys->hide();
    window->hide();

    // The 24 extra pixels are margins of 8 at the left, between the two pictures and at the right;
    // the 16 are 8 above and 8 below.
    QImage picture(shot.width() + menu.width() + 24, std::max(shot.height(), menu.height()) + 16,
                   QImage::Format_RGB32);
    picture.fill(QColor(0x3a, 0x3f, 0x4a));
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&picture);
        p.drawPixmap(8, 8, shot);
        // The menu stands to the right of the window, 8 pixels above the lower edge.
        p.drawPixmap(shot.width() + 16, picture.height() - menu.height() - 8, menu);
    }
    const QString path = ScreenshotPath(QStringLiteral("main_window.png"));
    ASSERT_TRUE(picture.save(path));
    // Reads the file back, so a file that was written but cannot be loaded fails as well.
    EXPECT_FALSE(QImage(path).isNull());
}

// The window with each menu of its bar open, one picture per menu, for a
// person to look at: <build>/screenshots/main_window_menu_<name>.png. Every
// item of an open menu lies wholly inside it.
TEST_F(MainWindowPictureTest, RendersEachMenuOpen) {
    Fill();
    window->show();
    QApplication::processEvents();
    const struct {
        const char* name;
        QMenu* menu;
        QMenu* submenu;
    } shots[] = {{"file", window->mnuFile, nullptr},
                 {"functions", window->mnuFunction, window->mnuPrinter},
                 {"help", window->mnuHelp, nullptr}};
    for (const auto& s : shots) {
        QMenuBar* bar = window->menuBar();
        // The item's rectangle is relative to the bar, and popup() wants screen coordinates, hence
        // the mapping.
        const QRect item = bar->actionGeometry(s.menu->menuAction());
        s.menu->popup(bar->mapToGlobal(item.bottomLeft()));
        QApplication::processEvents();
        QList<QMenu*> open{s.menu};
        if (s.submenu) {
            // Making the entry active opens its submenu, as pointing at it would; the check below
            // needs it visible before it is measured and drawn.
            s.menu->setActiveAction(s.submenu->menuAction());
            QApplication::processEvents();
            ASSERT_TRUE(s.submenu->isVisible()) << s.name;
            open << s.submenu;
        }
        // Open menus are windows with screen positions. Subtracting the window's origin puts them
        // in the window's coordinates.
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        QRect all(QPoint(0, 0), window->size());
        for (QMenu* m : open) {
            // The area starts as the window and grows with each menu that reaches over its edge,
            // so no menu is cut off in the picture.
            all |= QRect(m->pos() - origin, m->size());
            for (QAction* a : m->actions())
                EXPECT_TRUE(m->rect().contains(m->actionGeometry(a))) << s.name << " " << a->text().toStdString();
            // A menu narrower than its size hint would squeeze texts or shortcuts.
            EXPECT_GE(m->width(), m->sizeHint().width()) << s.name;
        }
        QImage picture(all.size() + QSize(16, 16), QImage::Format_RGB32);
        picture.fill(QColor(0x3a, 0x3f, 0x4a));
        {
            QPainter p(&picture);
            // Moves everything so that the area's corner lands at 8, 8. If a menu sticks out 20
            // pixels to the left, the area starts at -20, the window is drawn at 28 and the menu
            // at 8.
            const QPoint at = QPoint(8, 8) - all.topLeft();
            p.drawPixmap(at, window->grab());
            for (QMenu* m : open) p.drawPixmap(at + m->pos() - origin, m->grab());
        }
        // All menus are closed before the next round, or they would be open over the next picture.
        for (QMenu* m : open) m->hide();
        QApplication::processEvents();
        const QString path = ScreenshotPath(QStringLiteral("main_window_menu_%1.png").arg(QLatin1String(s.name)));
        ASSERT_TRUE(picture.save(path)) << s.name;
    }
    window->hide();
}

}  // namespace
