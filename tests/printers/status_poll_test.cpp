// The status poll and its time rules (on a test clock), the direct check
// through the vendor library and the re-initialisation after the dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "printer_floor_fixture_support.h"
#include "printers/status_poll.h"

namespace {

// Fixture for a poll whose printer components are fakes and whose time is the `now` member. A test
// lets time pass by assigning to `now` and runs one pass by calling tmrStatus_Timer itself, so no
// test waits for a real timer.
class StatusPollTest : public PrinterFloorFixture {
protected:
    void SetUp() override {
        PrinterFloorFixture::SetUp();
        MakeComponents([](qint32) -> std::unique_ptr<QelPrinter> { return std::make_unique<FakeQelPrinter>(); });
        // The poll is handed `*components`, so the components have to exist before it is built.
        ASSERT_TRUE(components->MainCreateQelPrinters());
        // The lambda reads `now` at each call and does not copy it, so a later change of `now`
        // reaches the poll without rebuilding it.
        poll = std::make_unique<StatusPoll>(*ctx, printers, *components, list, fake.source(), [this] { return now; });
    }

    // Fills the slot whose index equals its Id and returns a reference into the array, so a test
    // sees what the poll later writes there. The kind decides how the stored text is read: 1 is
    // serial, as in "COM1:#9600", and 2 is network. The status is set before the row is added,
    // with a text that no pass produces, so a changed text shows that the poll wrote it.
    PrinterSlot& Add(qint32 id, qint32 status, qint32 used = 1, const char* stored = "COM1:#9600") {
        PrinterSlot& slot = printers.gPrinterSlot[size_t(id)];
        slot.Id = id;
        slot.InUse = true;
        slot.PrinterTypeId = 1;
        slot.ConnectionUsed = used;
        slot.ConnectionText = QString::fromLatin1(stored);
        printers.SrvPrinterSetStatus(slot, status, QStringLiteral("before"));
        list.SrvListAddPrinter(slot);
        return slot;
    }

    std::unique_ptr<StatusPoll> poll;
};

// One pass over four printers with a gap at Id 4, covering both connection kinds, an unknown kind,
// and printers that start out Ready or in Error. Serial "COM2:#57600" is split at the # into port
// "COM2:" and settings "57600,n,8,1,x"; a network text is kept whole behind "NETBOX:".
TEST_F(StatusPollTest, AReadyPrinterIsCheckedAndItsResultArrivesInTheYield) {
    PrinterSlot& serial = Add(1, PrinterStatus::Ready, 1, "COM2:#57600");
    PrinterSlot& network = Add(2, PrinterStatus::Error, 2, "10.0.0.9#9100");
    PrinterSlot& other = Add(3, PrinterStatus::Ready, 3, "x");
    PrinterSlot& last = Add(5, PrinterStatus::Error, 2, "10.0.0.5#9100");
    // The part before the tab decides the status and the part after it becomes the status text.
    Object(2).result = QStringLiteral("ERR\tPapper slut");
    // Kind 3 matches neither way of building a port, so the check must go out with the port set
    // here.
    Object(3).Port = QStringLiteral("COM4:");
    poll->tmrStatus_Timer();
    EXPECT_EQ(Object(1).starts, QStringList{QStringLiteral("check 1 COM2: 57600,n,8,1,x")});
    EXPECT_EQ(Object(2).starts, QStringList{QStringLiteral("check 2 NETBOX:10.0.0.9#9100")});
    EXPECT_EQ(Object(3).starts, QStringList{QStringLiteral("check 3 COM4:")}) << "another kind keeps its connection";
    EXPECT_EQ(Object(5).starts, QStringList{QStringLiteral("check 5 NETBOX:10.0.0.5#9100")});
    // Starting from Error beyond the gap, this printer shows that a pass neither stops at an
    // unused slot nor leaves out failed printers.
    EXPECT_EQ(last.Status, PrinterStatus::Ready);
    // Each check's event ran in the yield after its start.
    EXPECT_EQ(serial.Status, PrinterStatus::Ready);
    // The previous status is the only trace left in the slot that it went through Checking before
    // the result came in.
    EXPECT_EQ(serial.PrevStatus, PrinterStatus::Checking);
    EXPECT_EQ(network.Status, PrinterStatus::Error);
    EXPECT_EQ(network.StatusText, QStringLiteral("Papper slut"));
    EXPECT_EQ(other.Status, PrinterStatus::Ready);
    // The list ends up showing the result, so the Checking text has to be looked for in the
    // recorded updates.
    EXPECT_TRUE(list.statuses.contains(QStringLiteral("1 %1 Kontrollerar").arg(printers.gvStatusChecking)));
    EXPECT_EQ(poll->tmrStatus.interval(), 60000);
}

// The limits are inclusive: a check counts as hung from 60 seconds and a print from 120, while 59
// and 119 are still left alone. Configuring has no limit here, not even after 100000 seconds,
// which is almost 28 hours.
TEST_F(StatusPollTest, AHungCheckOrPrintIsCheckedAgainOnlyAtItsLimit) {
    struct Case {
        qint32 status;
        qint64 seconds;
        bool checked;
    };
    const Case cases[] = {
        {PrinterStatus::Checking, 59, false}, {PrinterStatus::Checking, 60, true},
        {PrinterStatus::Working, 119, false}, {PrinterStatus::Working, 120, true},
        {PrinterStatus::Configuring, 100000, false},
    };
    PrinterSlot& slot = Add(1, PrinterStatus::Ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " after " << c.seconds);
        // Setting the status stamps it with the current time, so each case's age starts at zero
        // and does not add up over the rows.
        printers.SrvPrinterSetStatus(slot, c.status, QStringLiteral("busy"));
        const QDateTime stamped = slot.StatusTime;
        Object(1).starts.clear();
        Object(1).accept = false;  // no result: the status must stay as it is
        now = now.addSecs(c.seconds);
        poll->tmrStatus_Timer();
        EXPECT_EQ(Object(1).starts.size(), c.checked ? 1 : 0);
        EXPECT_EQ(slot.Status, c.status);
        // With status and time both untouched, a printer whose start was refused is still past its
        // limit at the next pass.
        EXPECT_EQ(slot.StatusTime, stamped);
    }
}

// A pass sets Passive again on a passive printer. That is why the previous status is Passive too,
// the time moves forward by the 60 seconds and the text "before" gives way to "Passiv", all
// without a start.
TEST_F(StatusPollTest, APassivePrinterIsRestampedAndNeverChecked) {
    PrinterSlot& slot = Add(4, PrinterStatus::Passive);
    now = now.addSecs(60);
    poll->tmrStatus_Timer();
    EXPECT_TRUE(Object(4).starts.isEmpty());
    EXPECT_EQ(slot.PrevStatus, PrinterStatus::Passive);
    EXPECT_EQ(slot.StatusTime, now);
    EXPECT_EQ(slot.StatusText, QStringLiteral("Passiv"));
}

// The exception from printer 2 does not leave tmrStatus_Timer but is logged there, and the pass
// ends: printer 1 has been started, printer 3 is not reached. Printer 2 stays in Checking, a state
// that the 60-second limit later picks up again.
TEST_F(StatusPollTest, AFailureInOneStepEndsThePass) {
    Add(1, PrinterStatus::Ready);
    PrinterSlot& second = Add(2, PrinterStatus::Ready);
    PrinterSlot& third = Add(3, PrinterStatus::Ready);
    Object(2).onStart = [] { throw Failure(5, QStringLiteral("Invalid procedure call")); };
    poll->tmrStatus_Timer();
    EXPECT_EQ(Object(1).starts.size(), 1);
    EXPECT_EQ(second.Status, PrinterStatus::Checking) << "set before the step failed";
    EXPECT_EQ(third.Status, PrinterStatus::Ready);
    EXPECT_TRUE(Object(3).starts.isEmpty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Error detected in tmrStatus_Timer."));
}

// SrvMPCheck opens, asks for the status and closes, and gives its result as text. Close gets
// whatever the open returned, even 0 or -2, and 0 when no open was made. The status is asked for
// only after an open that gave a usable handle.
TEST_F(StatusPollTest, TheDirectCheckOpensTheStoredConnectionAndAlwaysCloses) {
    struct Case {
        const char* name;
        qint32 used;
        const char* stored;
        // An empty optional leaves the fake's own answer in place: handle 1 for the open and a
        // status without a fault.
        std::optional<qint32> open;
        std::optional<qint32> status;
        QStringList calls;
        QString result;
    };
    const QString noContact = QStringLiteral("ERR\t") + Text(12038);
    const Case cases[] = {
        {"network", 2, "10.0.0.9#9100", std::nullopt, std::nullopt,
         {QStringLiteral("Open(\"NETBOX:10.0.0.9#9100\", \"\", \"m\")"), QStringLiteral("GetStatus(1, 4)"),
          QStringLiteral("Close(1)")},
         QStringLiteral("OK\t")},
        {"serial, second port at 57600, paper out", 1, "COM2:#57600", std::nullopt, 1,
         {QStringLiteral("Open(\"COM2:\", \"57600,n,8,1,x\", \"m\")"), QStringLiteral("GetStatus(1, 4)"),
          QStringLiteral("Close(1)")},
         QStringLiteral("ERR\t") + MPErrorText(ctx->texts, -4)},
        {"open gives 0", 1, "COM1:#9600", 0, std::nullopt,
         {QStringLiteral("Open(\"COM1:\", \"9600,n,8,1,x\", \"m\")"), QStringLiteral("Close(0)")}, noContact},
        {"open gives -2", 2, "10.0.0.9#9100", -2, std::nullopt,
         {QStringLiteral("Open(\"NETBOX:10.0.0.9#9100\", \"\", \"m\")"), QStringLiteral("Close(-2)")}, noContact},
        {"no connection kind", 3, "x", std::nullopt, std::nullopt, {QStringLiteral("Close(0)")}, noContact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComApiFake local;
        // An answer is found by the full text of the call, so the key must repeat the port and
        // settings that the poll derives from the stored text. The serial key is fixed to COM1 at
        // 9600; a row with another port and an open value needs a key of its own.
        if (c.open) local.answer(QStringLiteral("Open(\"%1\", \"%2\", \"m\")")
                                     .arg(c.used == 1 ? QStringLiteral("COM1:") : QStringLiteral("NETBOX:10.0.0.9#9100"),
                                          c.used == 1 ? QStringLiteral("9600,n,8,1,x") : QString()),
                                 *c.open);
        if (c.status) local.answer(QStringLiteral("GetStatus(1, 4)"), *c.status);
        // A poll and a library fake for each row keep the recorded calls of one case out of the
        // next.
        StatusPoll direct(*ctx, printers, *components, list, local.source());
        PrinterSlot slot;
        slot.Id = 1;
        slot.ConnectionUsed = c.used;
        slot.ConnectionText = QString::fromLatin1(c.stored);
        EXPECT_EQ(direct.SrvMPCheck(slot), c.result);
        EXPECT_EQ(local.calls, c.calls);
    }
}

// Walks one row through three outcomes: a good check, a failing check and passive. The 0 passed
// along is the list row, which is the first one since only this printer was added.
TEST_F(StatusPollTest, ReinitialisationSetsTheCheckResultOnTheRow) {
    PrinterSlot& slot = Add(1, PrinterStatus::Configuring, 2, "10.0.0.9#9100");
    poll->SrvInitPrinterAfterConfig(slot, 0);
    EXPECT_EQ(slot.Status, PrinterStatus::Ready);
    EXPECT_EQ(slot.StatusText, printers.gvStatusReady) << "the status word itself";
    EXPECT_FALSE(fake.calls.isEmpty());
    // The check's result is already on the slot when the call returns, yet the library calls
    // themselves must be made on another thread.
    EXPECT_EQ(fake.onWindowThread, 0) << "a library call ran on the window's thread";
    EXPECT_EQ(list.list.cell(0, 1).text, QStringLiteral("Klar"));
    EXPECT_EQ(list.list.cell(0, 1).reportIcon, printers.gvStatusReady);
    EXPECT_EQ(list.list.selected(), 0);

    // A library without GetStatus fails the check: the printer is in Error,
    // reported as the check's own failure.
    fake.functions.Printer_GetStatus = nullptr;
    // The missing entry point raises a failure inside the check. It must end as a status and a log
    // entry, not as an exception in the caller.
    poll->SrvInitPrinterAfterConfig(slot, 0);
    EXPECT_EQ(slot.Status, PrinterStatus::Error);
    EXPECT_TRUE(slot.StatusText.startsWith(QStringLiteral("Error: "))) << slot.StatusText.toStdString();
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("SrvMPCheck failed. PId = 1 Error: ")));

    poll->SrvInitPrinterPassive(slot, 0);
    EXPECT_EQ(slot.Status, PrinterStatus::Passive);
    EXPECT_EQ(list.list.cell(0, 1).text, QStringLiteral("Passiv"));
    // Passive is greyed twice, in the status cell and on the row as a whole.
    EXPECT_EQ(list.list.cell(0, 1).foreColor, ListColor::GrayText);
    EXPECT_EQ(list.list.row(0).foreColor, ListColor::GrayText);
}

}  // namespace
