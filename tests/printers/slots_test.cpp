/*
 * Drives the printer slot table through its flag queries, reset, status history, free-slot search
 * and status words. The fixture tests write slot fields directly, call a method of the table and
 * read the same slot back. Their time comes from a clock that stands still until the test moves
 * it, so stamps can be compared exactly; one separate test runs on the default clock. The status
 * words are either set by hand or loaded from a Texts object, and the loading has to come before a
 * word is asked for.
 */
#include "core/texts.h"
#include "printers/slots.h"

#include <gtest/gtest.h>

#include <QList>
#include <limits>
#include <memory>
#include <utility>

namespace {

// A clock the test moves by hand; it starts at a time with milliseconds, which
// the stamp must drop.
struct ManualClock {
    QDateTime now{QDate(2026, 3, 14), QTime(9, 26, 53, 589)};
    PrinterSlots::Clock fn() {
        // Captures this and reads now at each call, so moving the clock affects the next stamp.
        // The clock must stay at its address for as long as the table uses the function.
        return [this] { return now; };
    }
};

class PrinterSlotsTest : public ::testing::Test {
protected:
    // Has to be declared before table, whose initialiser calls fn(). Members are destroyed in
    // reverse order, so the clock also outlives the table.
    ManualClock clock;
    PrinterSlots table{clock.fn()};
};

TEST_F(PrinterSlotsTest, ValidityTestsAcceptOnlySlotsOneToFive) {
    // Raises the flags in the end slots 0 and 6 too, so a false answer for them can come only from
    // the range check.
    for (auto& slot : table.gPrinterSlot) {
        slot.InUse = true;
        slot.Passive = true;
    }
    // 0 and 6 lie inside the array, the others outside it. The smallest qint32 is there because a
    // range check written with n - 1 would overflow on it.
    for (qint32 n : {-1, 0, 6, 7, 1000, std::numeric_limits<qint32>::min()}) {
        EXPECT_FALSE(table.SrvPrinterInUse(n)) << n;
        EXPECT_FALSE(table.SrvPrinterIsPassive(n)) << n;
    }
    for (qint32 n = 1; n <= 5; ++n) {
        EXPECT_TRUE(table.SrvPrinterInUse(n)) << n;
        EXPECT_TRUE(table.SrvPrinterIsPassive(n)) << n;
    }
    // Each test reads its own flag of its own slot.
    table.gPrinterSlot[3].InUse = false;
    // Slot 3 now lacks one flag and slot 2 the other, so reading the wrong flag or the
    // neighbouring slot breaks at least one of the four checks below.
    table.gPrinterSlot[2].Passive = false;
    EXPECT_FALSE(table.SrvPrinterInUse(3));
    EXPECT_TRUE(table.SrvPrinterIsPassive(3));
    EXPECT_TRUE(table.SrvPrinterInUse(2));
    EXPECT_FALSE(table.SrvPrinterIsPassive(2));
}

TEST_F(PrinterSlotsTest, MainInitPrinterArrayDiscardsEverything) {
    for (auto& slot : table.gPrinterSlot) {
        slot.Id = 3;
        slot.SetName("Zebra");
        slot.InUse = true;
        slot.Passive = true;
        table.SrvPrinterSetStatus(slot, PrinterStatus::Error, "Pappersslut");
    }
    table.MainInitPrinterArray();
    for (qint32 n = 0; n < 7; ++n) {
        // Read straight from the array, because the two queries answer false for 0 and 6 whatever
        // those slots hold.
        const PrinterSlot& slot = table.gPrinterSlot[static_cast<size_t>(n)];
        EXPECT_FALSE(table.SrvPrinterInUse(n));
        EXPECT_FALSE(table.SrvPrinterIsPassive(n));
        EXPECT_EQ(slot.Id, 0);
        EXPECT_TRUE(slot.Name.isEmpty());
        // Code 0 is also the one SrvStatusWord turns into the working word, so a zero status does
        // not by itself mark a slot as empty.
        EXPECT_EQ(slot.Status, 0);
        EXPECT_EQ(slot.PrevStatus, 0);
        EXPECT_TRUE(slot.StatusText.isEmpty());
        EXPECT_TRUE(slot.PrevStatusText.isEmpty());
        EXPECT_EQ(slot.StatusTime, StatusTimeZero());
    }
}

TEST_F(PrinterSlotsTest, SetStatusKeepsExactlyOneEarlierStatusAndStampsTheSecond) {
    PrinterSlot& slot = table.gPrinterSlot[2];
    table.SrvPrinterSetStatus(slot, PrinterStatus::Ready, "Klar");
    EXPECT_EQ(slot.StatusTime, QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));

    clock.now = clock.now.addSecs(75);
    table.SrvPrinterSetStatus(slot, PrinterStatus::Working, "Arbetar");
    clock.now = clock.now.addSecs(5);
    table.SrvPrinterSetStatus(slot, PrinterStatus::Ready, "Klar");

    // Three statuses were set, but the history holds one: the first Ready is gone and Working has
    // moved into the previous fields.
    EXPECT_EQ(slot.Status, PrinterStatus::Ready);
    EXPECT_EQ(slot.StatusText, "Klar");
    EXPECT_EQ(slot.PrevStatus, PrinterStatus::Working);
    EXPECT_EQ(slot.PrevStatusText, "Arbetar");
    // 9:26:53.589 plus 75 and 5 seconds is 9:28:13.589, and the stamp drops the 589 milliseconds.
    EXPECT_EQ(slot.StatusTime, QDateTime(QDate(2026, 3, 14), QTime(9, 28, 13)));
    // Only the slot passed in changes.
    EXPECT_EQ(table.gPrinterSlot[1].Status, 0);
    EXPECT_EQ(table.gPrinterSlot[1].StatusTime, StatusTimeZero());
}

TEST_F(PrinterSlotsTest, SetStatusCutsTheTextAndStoresAnyCode) {
    PrinterSlot& slot = table.gPrinterSlot[1];
    // 300 characters, with the letter changing right after the 255th, so a cut one place too late
    // would let an X through.
    const QString reason = QString(255, QLatin1Char('e')) + QString(45, QLatin1Char('X'));
    table.SrvPrinterSetStatus(slot, 7, reason);
    EXPECT_EQ(slot.Status, 7);
    EXPECT_EQ(slot.StatusText, reason.left(255));
    // The cut text is what moves into the previous status.
    table.SrvPrinterSetStatus(slot, PrinterStatus::Ready, "Klar");
    EXPECT_EQ(slot.PrevStatus, 7);
    EXPECT_EQ(slot.PrevStatusText, reason.left(255));
}

TEST_F(PrinterSlotsTest, DeletedPrinterLeavesItsStatusToTheNextInTheSlot) {
    PrinterSlot& slot = table.gPrinterSlot[4];
    slot.InUse = true;
    table.SrvPrinterSetStatus(slot, PrinterStatus::Error, "Huvudet uppe");
    slot.InUse = false;  // deleting clears the flag only

    // Taking over the slot replaces the id, name and flag but not the status, so the old printer's
    // Error becomes the new one's previous status. MainInitPrinterArray is what clears it.
    slot.Id = 4;
    slot.SetName("Ny skrivare");
    slot.InUse = true;
    table.SrvPrinterSetStatus(slot, PrinterStatus::Checking, "Kontrollerar");
    EXPECT_EQ(slot.Status, PrinterStatus::Checking);
    EXPECT_EQ(slot.PrevStatus, PrinterStatus::Error);
    EXPECT_EQ(slot.PrevStatusText, "Huvudet uppe");
}

TEST(PrinterSlotText, SettersCutToTheFieldWidths) {
    PrinterSlot slot;
    slot.SetName(QString(30, QLatin1Char('n')));
    slot.SetConnectionText(QString(300, QLatin1Char('c')));
    // One character over the limit, the smallest text that has to be cut.
    slot.SetDisplayText(QString(256, QLatin1Char('d')));
    EXPECT_EQ(slot.Name, QString(25, QLatin1Char('n')));
    EXPECT_EQ(slot.ConnectionText, QString(255, QLatin1Char('c')));
    EXPECT_EQ(slot.DisplayText, QString(255, QLatin1Char('d')));
    slot.SetName("Zebra 1");
    EXPECT_EQ(slot.Name, "Zebra 1");
}

TEST(PrinterSlotsClock, DefaultsToTheLocalTime) {
    PrinterSlots table;
    // One second of slack, since the stamp loses its milliseconds: a call at 12:00:00.900 is
    // stamped 12:00:00.000, which is earlier than the moment before the call.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    table.SrvPrinterSetStatus(table.gPrinterSlot[1], PrinterStatus::Ready, "Klar");
    const QDateTime stamp = table.gPrinterSlot[1].StatusTime;
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentDateTime());
    EXPECT_EQ(stamp.time().msec(), 0);
}

TEST_F(PrinterSlotsTest, FreeSlotIsTheLowestUnusedOneToFive) {
    const struct {
        std::initializer_list<int> inUse;
        qint32 expected;
    } cases[] = {
        {{}, 1},
        {{1, 2, 4}, 3},
        {{2, 3, 4, 5}, 1},
        {{1, 2, 3, 4}, 5},
        {{0, 6}, 1},  // the unused ends of the table do not count
        {{1, 2, 3, 4, 5}, -1},
        {{0, 1, 2, 3, 4, 5, 6}, -1},
    };
    for (const auto& c : cases) {
        // Without the reset the flags would pile up: slots 1, 2 and 4 from one row and 2 to 5 from
        // the next would fill the table and give -1 instead of 1.
        table.MainInitPrinterArray();
        for (int n : c.inUse) table.gPrinterSlot[static_cast<size_t>(n)].InUse = true;
        EXPECT_EQ(table.SrvGetFreePrinterSlot(), c.expected);
    }
}

TEST_F(PrinterSlotsTest, StatusWordOfACodeFallsBackToTheErrorWord) {
    // Words that differ from one another, as a language component may give.
    table.gvStatusWorking = "W";
    table.gvStatusReady = "R";
    table.gvStatusChecking = "C";
    table.gvStatusConfiguring = "K";
    table.gvStatusError = "E";
    table.gvStatusPassive = "P";
    const struct {
        qint32 code;
        const char* word;
    } cases[] = {{0, "W"}, {1, "R"}, {2, "C"}, {3, "K"}, {4, "E"}, {5, "P"},
                 {6, "E"}, {7, "E"}, {-1, "E"}, {std::numeric_limits<qint32>::max(), "E"}};
    for (const auto& c : cases) EXPECT_EQ(table.SrvStatusWord(c.code), c.word) << c.code;
}

// Stands in for a language file: words that differ from the built-in ones and
// tell which id they came from.
class RecordingLanguage : public LanguageComponent {
public:
    explicit RecordingLanguage(QList<std::pair<qint32, QString>>* calls) : calls_(calls) {}
    QString GetString(qint32 id, const QString& args) const override {
        // A const method may append here because the list is reached through a pointer. The list
        // belongs to the test and must outlive this object.
        calls_->append({id, args});
        return QStringLiteral("w%1").arg(id);
    }

private:
    QList<std::pair<qint32, QString>>* calls_;
};

TEST(StatusWords, LoadedInOrderFromTheirOwnIdsWithoutArguments) {
    QList<std::pair<qint32, QString>> calls;
    Texts texts(QStringLiteral("/nonexistent"));
    texts.goLanguage = std::make_unique<RecordingLanguage>(&calls);
    // Mode 1 takes the words from goLanguage; the test of the built-in words uses mode 2 and sets
    // no component.
    texts.giLangMode = 1;
    PrinterSlots table;
    table.SrvInitStatusTexts(texts);

    const QList<qint32> ids = {12078, 12079, 12080, 12081, 12082, 12083,
                               12084, 12085, 12138, 12139, 12140, 12141};
    // Fatal on purpose: the loop below indexes calls by the length of ids and would run past the
    // end of a shorter list.
    ASSERT_EQ(calls.size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(calls[i].first, ids[i]);
        EXPECT_TRUE(calls[i].second.isEmpty()) << calls[i].first;
    }
    // Ties each field to its id. The call order alone would not show two words stored in each
    // other's fields.
    const std::pair<const QString*, qint32> words[] = {
        {&table.gvStatusWorking, 12078},  {&table.gvStatusReady, 12079},
        {&table.gvStatusChecking, 12080}, {&table.gvStatusConfiguring, 12081},
        {&table.gvStatusError, 12082},    {&table.gvStatusPassive, 12083},
        {&table.gvStatusStarted, 12084},  {&table.gvStatusStopped, 12085},
        {&table.gvTrafficJob, 12138},     {&table.gvTrafficOther, 12139},
        {&table.gvTrafficNone, 12140},    {&table.gvSilentModeText, 12141},
    };
    for (const auto& [word, id] : words) EXPECT_EQ(*word, QStringLiteral("w%1").arg(id));
    EXPECT_EQ(table.SrvStatusWord(PrinterStatus::Passive), "w12083");
    EXPECT_EQ(table.SrvStatusWord(9), "w12082");
}

TEST(StatusWords, BuiltInTableGivesTheSwedishWords) {
    Texts texts(QStringLiteral("/nonexistent"));
    texts.giLangMode = 2;
    PrinterSlots table;
    table.SrvInitStatusTexts(texts);
    EXPECT_EQ(table.gvStatusWorking, "Arbetar");
    EXPECT_EQ(table.gvStatusReady, "Klar");
    EXPECT_EQ(table.gvStatusChecking, "Kontrollerar");
    EXPECT_EQ(table.gvStatusConfiguring, "Konfigurerar");
    EXPECT_EQ(table.gvStatusError, "Fel");
    EXPECT_EQ(table.gvStatusPassive, "Passiv");
    EXPECT_EQ(table.gvStatusStarted, "Startad");
    EXPECT_EQ(table.gvStatusStopped, "Stoppad");
    EXPECT_EQ(table.gvTrafficJob, "Utskriftsjobb mottages...");
    EXPECT_EQ(table.gvTrafficOther, QString::fromUtf8("Övrig trafik"));
    EXPECT_EQ(table.gvTrafficNone, "Ingen trafik");
    EXPECT_EQ(table.gvSilentModeText, QString::fromUtf8("Tyst läge"));
}

}  // namespace
