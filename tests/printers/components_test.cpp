// The five component objects: creation with its retry, the connection they
// are given, the two events and the loading of the printers at start-up.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "printer_floor_fixture_support.h"

namespace {

// Runs the component objects with a factory the test controls and a clock that moves only when the
// code yields, so the retry takes no real time. The factory reads failures and failWith through
// this, so a test may change them after SetUp.
class ComponentsTest : public PrinterFloorFixture {
protected:
    void SetUp() override {
        PrinterFloorFixture::SetUp();
        MakeComponents([this](qint32 slot) -> std::unique_ptr<QelPrinter> {
            // Noted before the possible throw, so attempts lists failed tries as well as
            // successful ones.
            attempts << slot;
            if (failures > 0) {
                --failures;
                throw Failure(failWith, QStringLiteral("Can't create object"));
            }
            return std::make_unique<FakeQelPrinter>();
        });
        // Each yield of the retry moves the test's clock on by a second.
        components->clock = [this] { return now; };
        components->yield = [this] { now = now.addSecs(1); };
    }

    // The slot number of each creation try, in order.
    QList<qint32> attempts;
    // How many of the coming tries fail; the factory counts it down and then succeeds.
    int failures = 0;
    qint32 failWith = 429;
};

// With a second per yield, a slot that keeps failing is tried at 0, 1, 2, 3, 4 and 5 seconds, six
// times in all, and the slots after it are not tried. Error 441 ends it after the first try. With
// two failures slot 1 succeeds on its third try, and slots 2 to 5 need one each.
TEST_F(ComponentsTest, CreationRetriesForFiveSecondsExceptWhenTheComponentIsMissing) {
    struct Case {
        const char* name;
        int failures;
        qint32 number;
        qint32 silent;
        bool created;
        QList<qint32> attempts;
        int boxes;
    };
    const QList<qint32> retried{1, 1, 1, 1, 1, 1};  // the first try and one per second
    // 100 failures are more than the retry can use up, so those cases end by the clock or by the
    // error number. Silent mode drops the box but not the log line.
    const Case cases[] = {
        {"never", 100, 429, 0, false, retried, 1},
        {"never, silent", 100, 429, 1, false, retried, 0},
        {"not installed: no retry", 100, 441, 0, false, {1}, 1},
        {"on the third try", 2, 429, 0, true, {1, 1, 1, 2, 3, 4, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attempts.clear();
        boxes.shown.clear();
        failures = c.failures;
        failWith = c.number;
        ctx->g.gbSilentMode = c.silent;
        // The log grows over the cases, so each one looks only at the lines added since this
        // count.
        const int logged = LogLines().size();
        EXPECT_EQ(components->MainCreateQelPrinters(), c.created);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(boxes.shown.size(), c.boxes);
        const QStringList lines = LogLines().mid(logged);
        if (c.created) {
            EXPECT_TRUE(lines.isEmpty());
            // Passing nullptr makes the result telling: the function hands back its argument when
            // it has no object, so anything else is the object of slot n.
            for (qint32 n = 1; n <= 5; ++n) EXPECT_NE(components->MainSetQelPrinterRef(nullptr, n), nullptr);
            continue;
        }
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QStringLiteral("CreateQelPrinter1 failed. Error: %1 Can't create object").arg(c.number));
        if (c.boxes) {
            // The box repeats the log line and adds two texts from the text table, parted by
            // carriage returns.
            EXPECT_EQ(boxes.shown[0].text, lines[0] + QStringLiteral("\r\r") + Text(12018) + QStringLiteral("\r") + Text(12019));
            EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
        }
        EXPECT_EQ(components->MainSetQelPrinterRef(nullptr, 1), nullptr);
    }
}

// The stored text is split at the # and trimmed: " COM2: # 57600 " becomes port COM2: and settings
// 57600,n,8,1,x. A network address keeps its # and gets a prefix, with empty settings. For type 1
// or 2 with another connection kind the id is still set but both texts are emptied; type 3 leaves
// the object alone.
TEST_F(ComponentsTest, TheConnectionGoesOnlyToPrintersOfTypesOneAndTwo) {
    ASSERT_TRUE(components->MainCreateQelPrinters());
    struct Case {
        const char* name;
        qint32 type, used;
        QString stored;
        qint32 id;
        QString port, settings;
    };
    const Case cases[] = {
        {"serial", 1, 1, QStringLiteral(" COM2: # 57600 "), 2, QStringLiteral("COM2:"), QStringLiteral("57600,n,8,1,x")},
        {"network", 2, 2, QStringLiteral("10.0.0.9#9100"), 3, QStringLiteral("NETBOX:10.0.0.9#9100"), QString()},
        {"another kind", 2, 3, QStringLiteral("x"), 4, QString(), QString()},
        {"type 3 keeps what it had", 3, 1, QStringLiteral("COM1:#9600"), 0, QStringLiteral("kept"), QStringLiteral("kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeQelPrinter& object = Object(1);
        object.PrinterId = 0;
        // Starting from "kept" tells a field that was emptied from one that was never touched.
        object.Port = object.PortSettings = QStringLiteral("kept");
        PrinterSlot slot;
        // In the table an id of 0 means that the object's id must not change. The slot then gets
        // 5, so a wrongly copied id would show.
        slot.Id = c.id == 0 ? 5 : c.id;
        slot.PrinterTypeId = c.type;
        slot.ConnectionUsed = c.used;
        slot.ConnectionText = c.stored;
        components->MainSetQelPrinterConnection(object, slot);
        EXPECT_EQ(object.PrinterId, c.id);
        EXPECT_EQ(object.Port, c.port);
        EXPECT_EQ(object.PortSettings, c.settings);
    }
    QelPrinter* mine = &Object(2);
    // 0 and 6 lie just outside the slots 1 to 5, and there the reference passed in comes back
    // unchanged; 3 swaps it for the object of slot 3.
    EXPECT_EQ(components->MainSetQelPrinterRef(mine, 0), mine);
    EXPECT_EQ(components->MainSetQelPrinterRef(mine, 6), mine);
    EXPECT_EQ(components->MainSetQelPrinterRef(mine, 3), &Object(3));
}

// Only the part before the tab decides, and only an exact OK counts, so "ok" in small letters is
// an error. For an error the part after the tab becomes the status text, possibly empty; for OK it
// is ignored.
TEST_F(ComponentsTest, ACheckResultReplacesTheStatusAndAPrintIsHandedOn) {
    ASSERT_TRUE(components->MainCreateQelPrinters());
    PrinterSlot& slot = printers.gPrinterSlot[2];
    slot.Id = 2;
    slot.InUse = true;
    list.SrvListAddPrinter(slot);
    struct Case {
        QString result;
        qint32 status;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("OK"), PrinterStatus::Ready, QStringLiteral("Klar")},
        {QStringLiteral("OK\tanything"), PrinterStatus::Ready, QStringLiteral("Klar")},
        {QStringLiteral("ERR\tPapper slut"), PrinterStatus::Error, QStringLiteral("Papper slut")},
        {QStringLiteral("ok\t"), PrinterStatus::Error, QString()},
        {QString(), PrinterStatus::Error, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        // Working: a result that comes while a print runs counts all the same.
        printers.SrvPrinterSetStatus(slot, PrinterStatus::Working, QStringLiteral("busy"));
        Object(2).result = c.result;
        ASSERT_TRUE(Object(2).StartCheck());
        // Runs the event loop once so that a queued result has been handled before the slot and
        // the list are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(slot.Status, c.status);
        EXPECT_EQ(slot.StatusText, c.text);
        // Row 0 is the only printer in the list and column 1 its status cell; text and icon must
        // follow the slot.
        EXPECT_EQ(list.list.cell(0, 1).text, c.text);
        EXPECT_EQ(list.list.cell(0, 1).reportIcon,
                  c.status == PrinterStatus::Ready ? printers.gvStatusReady : printers.gvStatusError);
    }

    QList<std::pair<QelPrinter*, qint32>> finished;
    QObject::connect(components.get(), &PrinterComponents::printJobFinished,
                     [&finished](QelPrinter* object, qint32 n) { finished.append({object, n}); });
    ASSERT_TRUE(Object(4).StartPrintJob());
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].first, &Object(4));
    EXPECT_EQ(finished[0].second, 4);
    EXPECT_EQ(printers.gPrinterSlot[4].Status, 0) << "the completion sets the status, not the event";

    // Shut-down from inside the completion (the quit runs in one of its
    // yields): the object whose event is being handled outlives the handler.
    QObject::connect(components.get(), &PrinterComponents::printJobFinished,
                     [this] { components->ReleaseAll(); });
    ASSERT_TRUE(Object(5).StartPrintJob());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(components->MainSetQelPrinterRef(nullptr, 5), nullptr);
    // processEvents leaves deferred deletions in the queue, so they are run by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Loading fills both the slots and the list from tbPrinter: rows 1, 3 and 5 appear in id order,
// the passive one with its own status, and slot 2, which has no row, stays unused.
TEST_F(ComponentsTest, StartUpLoadsEveryRowAsReadyOrPassive) {
    OpenAll();
    OtherProgram()->Execute(QStringLiteral("UPDATE tbPrinter SET Passive = 1 WHERE Id = 3"));
    OtherProgram()->Execute(QStringLiteral(
        "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection1) VALUES (5, 'Hall', 1, 1, 'COM2:#9600')"));
    // A leftover row shows that loading empties the list first: with it kept, the count would be
    // 4.
    ListRow stale;
    stale.text = QStringLiteral("stale");
    list.list.append(stale);
    components->MainAddAndInitAllPrinters();
    ASSERT_EQ(list.list.count(), 3);
    EXPECT_EQ(list.list.row(0).tag, QStringLiteral("1"));
    EXPECT_EQ(list.list.row(1).tag, QStringLiteral("3"));
    EXPECT_EQ(list.list.row(2).tag, QStringLiteral("5"));
    EXPECT_TRUE(printers.gPrinterSlot[5].InUse);
    EXPECT_EQ(printers.gPrinterSlot[5].Status, PrinterStatus::Ready);
    EXPECT_EQ(list.list.cell(0, 1).text, QString()) << "the status cell waits for the first poll";
    EXPECT_EQ(printers.gPrinterSlot[1].Status, PrinterStatus::Ready);
    EXPECT_EQ(printers.gPrinterSlot[1].StatusText, QStringLiteral("Klar"));
    EXPECT_EQ(printers.gPrinterSlot[3].Status, PrinterStatus::Passive);
    EXPECT_EQ(printers.gPrinterSlot[3].StatusText, QStringLiteral("Passiv"));
    EXPECT_FALSE(printers.gPrinterSlot[2].InUse);

    // Loading a second time must also cope with an empty table and take the old rows out of the
    // list.
    OtherProgram()->Execute(QStringLiteral("DELETE FROM tbPrinter"));
    components->MainAddAndInitAllPrinters();
    EXPECT_EQ(list.list.count(), 0);
}

// An id is used as an index into the slot table, so one without a slot has to be caught before the
// lookup. Skipping such a row must not stop the rows after it: printers 1 and 3 still load.
TEST_F(ComponentsTest, RowsOutsideTheSlotTableAreSkippedWithALogLine) {
    OpenAll();
    // Written by another program: numbers no slot has, around a real printer.
    OtherProgram()->Execute(QStringLiteral(
        "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection2) VALUES "
        "(0, 'Noll', 1, 2, '10.0.0.1#9100'), (7, 'Sju', 1, 2, '10.0.0.7#9100'), (-2, 'Minus', 1, 2, NULL)"));
    components->MainAddAndInitAllPrinters();
    ASSERT_EQ(list.list.count(), 2);
    EXPECT_EQ(list.list.row(0).tag, QStringLiteral("1"));
    EXPECT_EQ(list.list.row(1).tag, QStringLiteral("3"));
    // Element 0 exists in the table but belongs to no printer, so a row with Id 0 must not fill
    // it.
    EXPECT_FALSE(printers.gPrinterSlot[0].InUse);
    const auto skipped = [](const char* id) {
        return QStringLiteral("MainAddAndInitAllPrinters skipped the tbPrinter row with Id = %1: "
                              "no printer slot has that number.")
            .arg(QLatin1String(id));
    };
    // The rows went in as 0, 7, -2 but are logged as -2, 0, 7, so they are handled in order of Id.
    EXPECT_EQ(LogLines(), (QStringList{skipped("-2"), skipped("0"), skipped("7")}));
}

// Of the four printers only 1 and 5 are opened: 2 is on the network and 3, though serial, is
// passive. Slot 4 is never filled in.
TEST_F(ComponentsTest, SerialReconfigurationSkipsNetworkAndPassivePrinters) {
    const auto add = [this](qint32 id, qint32 used, const char* stored, bool passive) {
        PrinterSlot& slot = printers.gPrinterSlot[size_t(id)];
        slot.Id = id;
        slot.InUse = true;
        slot.ConnectionUsed = used;
        slot.ConnectionText = QString::fromLatin1(stored);
        slot.Passive = passive;
    };
    add(1, 1, "COM1: # 9600", false);
    add(2, 2, "10.0.0.9#9100", false);
    add(3, 1, "COM3:#9600", true);
    add(5, 1, "COM4:#57600", false);
    components->ReConfigCOMPrinters();
    QStringList opens = fake.calls.filter(QStringLiteral("Open("));
    // Has to be an ASSERT: the lines below index opens[0] and opens[1], which must exist.
    ASSERT_EQ(opens.size(), 2) << fake.calls.join(QLatin1Char('\n')).toStdString();
    // Checks the beginning only, which leaves the third argument of Open free. The blanks around
    // the # in "COM1: # 9600" must be gone.
    EXPECT_TRUE(opens[0].startsWith(QStringLiteral("Open(\"COM1:\", \"9600,n,8,1,x\""))) << opens[0].toStdString();
    EXPECT_TRUE(opens[1].startsWith(QStringLiteral("Open(\"COM4:\", \"57600,n,8,1,x\""))) << opens[1].toStdString();
    // The fake counts calls made on the thread that created it, which here is the test's own; 0
    // means every library call went through another thread.
    EXPECT_EQ(fake.onWindowThread, 0) << "a library call ran on the window's thread";
}

}  // namespace
