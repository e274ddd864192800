/*
 * Checks the printer list, the job list and the three-panel status bar that a MainLists object
 * owns. The width functions are tested on their own; the other tests use a fixture that builds a
 * new MainLists for each test and lays it out in its constructor. A test then calls the Srv
 * methods and reads rows, cells and panels back directly. Printers are addressed by their number
 * and found through the row's tag or key, so row positions appear only in what the tests read.
 */
#include "server/main_lists.h"

#include "server_fixture_support.h"
#include "support/printer_slot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <numeric>

namespace {

// ServerFixture is a base class, so its core and printers are constructed before lists takes them
// and destroyed after it.
class MainListsTest : public ::testing::Test, public ServerFixture {
protected:
    // 120 is the left edge added to the panels, 6000 the printer list's width and 9000 the job
    // list's. Panel 2 thus becomes 120 + 6000 * 0.2 = 1320 wide, and the last job column 9000 *
    // 0.3 - 320 = 2380.
    MainListsTest() : lists(*core, printers) { lists.SrvInitMainLists(120, 6000, 9000, QStringLiteral("HOST7")); }

    MainLists lists;
};

TEST(MainListWidths, ColumnsLeaveTheirMarginAndPanelsAddTheLeftEdge) {
    // Width 0 is not clamped: the sums become -90 and -320.
    for (double W : {0.0, 1000.0, 7357.0, 12345.5}) {
        const auto p = PrinterColumnWidths(W);
        const auto j = JobColumnWidths(W);
        EXPECT_NEAR(p[0] + p[1], W - 90, 0.01) << W;
        EXPECT_NEAR(std::accumulate(j.begin(), j.end(), 0.0), W - 320, 0.01) << W;
    }
    // Floating point, not integer division: 7357 * 7 / 10 keeps its fraction.
    EXPECT_FLOAT_EQ(PrinterColumnWidths(7357)[0], 5149.9f);
    // The panels take 70, 20 and 10 percent of the printer list's width, and each adds the left
    // edge in full, so together they exceed that width by 3 * 120.
    const auto s = PanelWidths(120, 7357);
    EXPECT_FLOAT_EQ(s[0], 120 + 5149.9f);
    EXPECT_FLOAT_EQ(s[1], 120 + 1471.4f);
    EXPECT_FLOAT_EQ(s[2], 120 + 735.7f);
}

TEST_F(MainListsTest, SetUpBuildsColumnsAndPanels) {
    ASSERT_EQ(lists.lvwPrinter.columns().size(), 2);
    EXPECT_EQ(lists.lvwPrinter.columns()[0].text, QStringLiteral("Skrivare"));
    EXPECT_EQ(lists.lvwPrinter.columns()[1].text, QStringLiteral("Status"));
    QStringList jobHeaders;
    for (const ListColumn& c : lists.lvwJob.columns()) jobHeaders << c.text;
    EXPECT_EQ(jobHeaders, (QStringList{"Jobb", "Kopior", "Skrivare", "Arbetsstation"}));
    EXPECT_FLOAT_EQ(lists.lvwJob.columns()[3].width, 9000 * 3 / 10.0 - 320);

    ASSERT_EQ(lists.panSB.count(), 3);
    // Panels are counted from 1, whereas columns and rows are counted from 0.
    const StatusPanel& server = lists.panSB.panel(1);
    EXPECT_EQ(server.key, QStringLiteral("Server"));
    EXPECT_EQ(server.text, QStringLiteral("Kevra - Printerserver HOST7"));
    EXPECT_EQ(server.tag, server.text);
    EXPECT_EQ(server.picture, SmallImage::Program);
    EXPECT_EQ(lists.panSB.panel(2).key, QStringLiteral("Status"));
    EXPECT_EQ(lists.panSB.panel(3).key, QStringLiteral("Traffic"));
    EXPECT_FLOAT_EQ(lists.panSB.panel(2).width, 120 + 1200);
}

TEST_F(MainListsTest, PrinterRowFromItsSlot) {
    // The name is padded with blanks to 255 characters and also has two in front; the row shows it
    // trimmed at both ends.
    const int p = lists.SrvListAddPrinter(PrinterInUse(3, 2, QStringLiteral("  Lager 3").leftJustified(255)));
    const ListRow& row = lists.lvwPrinter.row(p);
    EXPECT_EQ(row.key, QStringLiteral("P3"));
    EXPECT_EQ(row.tag, QStringLiteral("3"));
    EXPECT_EQ(row.smallIcon, QStringLiteral("PType2"));
    EXPECT_EQ(row.text, QStringLiteral("Lager 3"));
    ASSERT_EQ(row.cells.size(), 1);
    EXPECT_EQ(row.cells[0].key, QStringLiteral("P3"));
    EXPECT_TRUE(row.cells[0].text.isEmpty());
    EXPECT_TRUE(row.cells[0].reportIcon.isEmpty());
    // A type without an image keeps its key; the view shows no icon for it.
    EXPECT_EQ(lists.lvwPrinter.row(lists.SrvListAddPrinter(PrinterInUse(4, 12, "x"))).smallIcon, QStringLiteral("PType12"));
}

TEST_F(MainListsTest, PassiveGreysRowAndCellUntilAnotherStatus) {
    lists.SrvListAddPrinter(PrinterInUse(1, 1, "A"));
    const int p = lists.SrvListAddPrinter(PrinterInUse(2, 1, "B"));
    // cell(p, 1) is the Status column, the same cell that row(p).cells[0] reaches. The lambda
    // reads both colours afresh at each call.
    auto colours = [&] { return std::pair(lists.lvwPrinter.row(p).foreColor, lists.lvwPrinter.cell(p, 1).foreColor); };

    // The second argument decides the colour; the third is only the text shown.
    lists.SrvListSetPrinterStatus(2, printers.gvStatusPassive, QStringLiteral("Passiv"));
    EXPECT_EQ(colours(), std::pair(ListColor::GrayText, ListColor::GrayText));
    EXPECT_EQ(lists.lvwPrinter.cell(p, 1).reportIcon, QStringLiteral("Passiv"));
    EXPECT_EQ(lists.lvwPrinter.row(0).foreColor, ListColor::WindowText);  // the other printer untouched

    lists.SrvListSetPrinterStatus(2, printers.gvStatusReady, QStringLiteral("Klar"));
    EXPECT_EQ(colours(), std::pair(ListColor::WindowText, ListColor::WindowText));
    EXPECT_EQ(lists.lvwPrinter.cell(p, 1).text, QStringLiteral("Klar"));

    // The comparison is exact: another spelling of the word is not Passive.
    lists.SrvListSetPrinterStatus(2, QStringLiteral("passiv"), QString());
    EXPECT_EQ(colours(), std::pair(ListColor::WindowText, ListColor::WindowText));
}

TEST_F(MainListsTest, MissingPrinterRowIsNoFailure) {
    lists.SrvListAddPrinter(PrinterInUse(1, 1, "A"));
    lists.SrvListSetPrinterStatus(1, printers.gvStatusReady, QStringLiteral("Klar"));
    // A copy, not a reference: a reference would follow the row and compare it with itself.
    const ListRow before = lists.lvwPrinter.row(0);
    lists.SrvListSetPrinterStatus(5, printers.gvStatusPassive, QStringLiteral("Passiv"));
    // An update never adds the missing row; -1 tells the caller that there was none.
    EXPECT_EQ(lists.SrvListUpdatePrinter(PrinterInUse(5, 1, "E")), -1);
    EXPECT_EQ(lists.lvwPrinter.count(), 1);
    EXPECT_EQ(lists.lvwPrinter.row(0).cells[0].text, before.cells[0].text);
    EXPECT_EQ(lists.lvwPrinter.row(0).foreColor, before.foreColor);
}

TEST_F(MainListsTest, UpdateRewritesRowAndEmptiesStatusTextOnly) {
    lists.SrvListAddPrinter(PrinterInUse(1, 1, "A"));
    lists.SrvListAddPrinter(PrinterInUse(2, 1, "B"));
    lists.SrvListSetPrinterStatus(2, printers.gvStatusPassive, QStringLiteral("Passiv"));
    // The result is the row's index, 1 for the second printer added. Icon and grey colour outlive
    // the update, so the cell shows a picture without text until the status is set again.
    EXPECT_EQ(lists.SrvListUpdatePrinter(PrinterInUse(2, 5, " Nytt namn ")), 1);
    const ListRow& row = lists.lvwPrinter.row(1);
    EXPECT_EQ(row.text, QStringLiteral("Nytt namn"));
    EXPECT_EQ(row.smallIcon, QStringLiteral("PType5"));
    EXPECT_TRUE(row.cells[0].text.isEmpty());
    EXPECT_EQ(row.cells[0].reportIcon, QStringLiteral("Passiv"));
    EXPECT_EQ(row.cells[0].foreColor, ListColor::GrayText);
    EXPECT_EQ(lists.lvwPrinter.findByTag(QStringLiteral("2")), 1);
}

TEST_F(MainListsTest, ServicePanelPictureOnlyForTheLoadedWords) {
    struct Case { QString word; int picture; };
    const Case cases[] = {
        {printers.gvStatusStarted, SmallImage::Started},
        {QStringLiteral("Started"), SmallImage::Started},  // an unknown word keeps the picture
        {printers.gvStatusStopped, SmallImage::Stopped},
        {QStringLiteral("stoppad"), SmallImage::Stopped},
    };
    // The cases share one panel and run in order, so an unknown word is judged against the picture
    // that the case before it left.
    for (const Case& c : cases) {
        lists.SrvSetServiceStatus(c.word);
        EXPECT_EQ(lists.panSB.panel(2).text, c.word);
        EXPECT_EQ(lists.panSB.panel(2).picture, c.picture) << c.word.toStdString();
    }
}

TEST_F(MainListsTest, TrafficPanelPictures) {
    struct Case { QString word; int picture; };
    const Case cases[] = {
        {printers.gvTrafficNone, SmallImage::TrafficNone},
        {printers.gvTrafficOther, SmallImage::TrafficOther},
        {QStringLiteral("Okänd trafik"), SmallImage::TrafficOther},
        {printers.gvTrafficJob, SmallImage::TrafficJob},
    };
    for (const Case& c : cases) {
        lists.SrvSetTrafficStatus(c.word);
        EXPECT_EQ(lists.panSB.panel(3).picture, c.picture) << c.word.toStdString();
        // The word goes to the picture alone; this panel never shows text, unlike the service
        // panel.
        EXPECT_TRUE(lists.panSB.panel(3).text.isEmpty());
    }
}

TEST_F(MainListsTest, SilentModeMarkerFollowsTheSwitch) {
    // The switch is set before the call because the method takes the mode from it.
    core->g.gbSilentMode = 1;
    lists.SrvSetSilentModeText();
    lists.SrvSetSilentModeText();  // written from the user data, so it does not pile up
    EXPECT_EQ(lists.panSB.panel(1).text, QStringLiteral("Kevra - Printerserver HOST7 - Tyst läge"));
    core->g.gbSilentMode = 0;
    lists.SrvSetSilentModeText();
    EXPECT_EQ(lists.panSB.panel(1).text, QStringLiteral("Kevra - Printerserver HOST7"));
}

// A received text switches the indicator on; about a second later the timer's
// tick shows no traffic and switches itself off.
TEST_F(MainListsTest, TrafficFallsBackToNoneAtTheTick) {
    // Starts from a picture other than TrafficNone, or the last check would hold without any tick.
    lists.SrvSetTrafficStatus(printers.gvTrafficOther);
    lists.tmrTrafficStatus.start();
    EXPECT_EQ(lists.tmrTrafficStatus.interval(), 1000);
    QElapsedTimer clock;
    clock.start();
    // No event loop runs in a test, so the timer fires only while events are processed here. The
    // 30 second bound turns a timer that never stops into a failure instead of a hang.
    while (lists.tmrTrafficStatus.isActive() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(lists.tmrTrafficStatus.isActive());
    // 900 rather than 1000 because a coarse Qt timer may fire up to 5 percent early.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(lists.panSB.panel(3).picture, SmallImage::TrafficNone);
}

}  // namespace
