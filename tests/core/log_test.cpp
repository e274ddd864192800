/*
 * Compares the bytes and file names a Log leaves in a fresh temporary folder with literal
 * expectations. The fixture puts a fixed thread id and the variable now in place of the real
 * sources, so a test moves time by assigning now before its next call. LogInit runs before the
 * writes because it settles the file name from the week of that moment, while each entry takes its
 * time stamp when it is written. Week numbers and the removal of old files are checked from tables
 * of dates, without any waiting.
 */
#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The text carries whole seconds and addMSecs supplies the rest: "23:59:59" with 999 gives
// 23:59:59.999. Keep msec below 1000, since QTime wraps at midnight without moving the date.
QDateTime At(const char* date, const char* time, int msec = 0) {
    QTime t = QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss"));
    return QDateTime(QDate::fromString(QString::fromLatin1(date), Qt::ISODate), t.addMSecs(msec));
}

// A file that cannot be opened yields the marker "<missing>", so a failed comparison tells it
// apart from an empty file. The mode leaves out QIODevice::Text, which keeps \r\n visible to the
// tests on every platform.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing is logged to an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        // The lambda captures this and reads now at each call; capturing now by value would freeze
        // the time at set-up.
        log.clock = [this] { return now; };
        log.threadId = [] { return quint64(4242); };
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Folders are listed too, so a stray one shows up, and sorting by name lets tests compare the
    // whole list at once.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    QTemporaryDir dir;
    QDateTime now = At("2006-03-14", "09:05:27", 7);  // week 11
    // Must stay below dir: members are initialised in declaration order, and this one needs the
    // folder's path.
    Log log{dir.path()};
};

TEST_F(LogTest, EventEntriesAreAppendedInTheWeeklyFile) {
    log.gbUseLog = 1;
    log.LogInit(QStringLiteral("QelServer"));
    EXPECT_EQ(log.gsLogFile, QStringLiteral("QelServer11.log"));

    log.LogWrite(QString::fromUtf8("Öppnar databas"));
    now = At("2006-03-14", "09:05:28", 0);
    log.LogWrite(QStringLiteral("SrvAddJob failed. JId = 12 Error: 3022 Duplicate"));

    // Entries are Latin-1, so Ö is the single byte D6 and not the two bytes of UTF-8. The 7
    // milliseconds are padded to 007, and the second entry follows the first instead of replacing
    // it.
    EXPECT_EQ(ReadAll(Path("QelServer11.log")),
              QByteArray("[2006-03-14 09:05:27.007] 4242 \xd6ppnar databas\r\n"
                         "[2006-03-14 09:05:28.000] 4242 SrvAddJob failed. JId = 12 Error: 3022 Duplicate\r\n"));
}

TEST_F(LogTest, ProgramFolderWithTrailingSeparatorNamesTheSameFile) {
    Log other(dir.path() + QLatin1Char('/'));
    other.clock = log.clock;
    other.threadId = log.threadId;
    other.gbUseLog = 1;
    other.LogInit(QStringLiteral("QelServer"));
    other.LogWrite(QStringLiteral("x"));
    // Comparing the whole listing also catches a second file, or one whose name picked up part of
    // the path.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("QelServer11.log")});
}

TEST_F(LogTest, TrafficEntryKeepsTheLineBreaksOfTheReceivedText) {
    log.gbUseTrafficLog = 1;  // event logging stays off
    log.LogInit(QStringLiteral("QelServer"));
    log.LogWriteTraffic(QString::fromUtf8("KEVRA\t1.00\tP\r\nrad två"));
    log.LogWrite(QStringLiteral("not written"));

    // The received text starts on its own line after the heading, its inner \r\n is kept and one
    // more closes the entry. The absent "not written" shows that the traffic switch does not turn
    // on event logging.
    EXPECT_EQ(ReadAll(Path("QelServer11.log")),
              QByteArray("[2006-03-14 09:05:27.007] 4242 Network traffic\r\n"
                         "KEVRA\t1.00\tP\r\nrad tv\xe5\r\n"));
}

TEST_F(LogTest, WithBothSwitchesOffNoFileIsCreatedOrTouched) {
    log.LogInit(QStringLiteral("QelServer"));
    {
        // The inner block closes the file, and so flushes "old", before the log gets a chance to
        // touch it.
        QFile f(Path("QelServer11.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    log.LogWrite(QStringLiteral("event"));
    log.LogWriteTraffic(QStringLiteral("traffic"));
    EXPECT_EQ(ReadAll(Path("QelServer11.log")), QByteArray("old"));

    // The first half proves that an existing file is left alone; this half proves that none is
    // created, not even by LogInit.
    Log quiet(dir.path() + QStringLiteral("/sub"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    quiet.LogInit(QStringLiteral("QelServer"));
    quiet.LogWrite(QStringLiteral("event"));
    quiet.LogWriteTraffic(QStringLiteral("traffic"));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/sub")).isEmpty());
}

TEST_F(LogTest, FileNameStaysWithTheWeekOfStartUp) {
    log.gbUseLog = 1;
    now = At("2026-02-15", "23:59:59", 999);  // Sunday of week 7
    log.LogInit(QStringLiteral("QelServer"));
    now = At("2026-02-16", "00:00:01");  // Monday, week 8
    log.LogWrite(QStringLiteral("still running"));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("QelServer7.log")});
    // The entry carries Monday's time although it lands in the file of week 7: the stamp is read
    // per write, the name is not.
    EXPECT_EQ(ReadAll(Path("QelServer7.log")),
              QByteArray("[2026-02-16 00:00:01.000] 4242 still running\r\n"));
}

TEST_F(LogTest, AnEntryThatCannotBeWrittenIsDropped) {
    log.gbUseLog = 1;
    log.gbUseTrafficLog = 1;
    log.LogInit(QStringLiteral("QelServer"));
    // A folder where the file should be: the open fails even for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("QelServer11.log")));
    EXPECT_NO_THROW(log.LogWrite(QStringLiteral("event")));
    EXPECT_NO_THROW(log.LogWriteTraffic(QStringLiteral("traffic")));
    // The folder is still there and still empty, so the entries were not diverted into it.
    EXPECT_TRUE(QDir(Path("QelServer11.log")).isEmpty());

    const QString missing = dir.path() + QStringLiteral("/gone");
    Log homeless(missing);
    homeless.gbUseLog = 1;
    homeless.LogInit(QStringLiteral("QelServer"));
    EXPECT_NO_THROW(homeless.LogWrite(QStringLiteral("event")));
    EXPECT_NO_THROW(homeless.LogDeleteOld(QStringLiteral("QelServer")));
    // Neither writing nor deleting old files may create the program folder as a side effect.
    EXPECT_FALSE(QDir(missing).exists());
}

TEST_F(LogTest, RealClockAndThreadIdGiveTheEntryLayout) {
    Log real(dir.path());
    real.gbUseLog = 1;
    real.LogInit(QStringLiteral("QelServer"));
    real.LogWrite(QStringLiteral("hello"));
    // The name is taken from gsLogFile because the real clock decides the week here.
    const QByteArray bytes = ReadAll(Path(real.gsLogFile));
    // Time and thread vary from run to run, so only the shape is checked. The id must start with 1
    // to 9, which rejects a thread id of 0.
    static const QRegularExpression layout(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] [1-9]\\d* hello\\r\\n$"));
    EXPECT_TRUE(layout.match(QString::fromLatin1(bytes)).hasMatch()) << bytes.constData();
}

// An ISO week belongs to the year that holds its Thursday. Monday 2024-12-30 has its Thursday on
// 2025-01-02, hence week 1. WeekNumber is static, so no fixture is needed.
TEST(LogWeekNumber, FollowsIsoWeeksAcrossYearEnds) {
    const struct {
        const char* date;
        int week;
    } cases[] = {
        {"2020-12-31", 53},  // 2020 has 53 weeks
        {"2021-01-03", 53},  // the Sunday after still belongs to it
        {"2021-01-04", 1},
        {"2026-01-01", 1},   // the year starts on a Thursday
        {"2025-12-29", 1},   // so its week 1 begins in the old year
        {"2026-12-31", 53},
        {"2027-01-01", 53},
        {"2027-01-04", 1},
        {"2024-12-30", 1},
        {"2006-03-14", 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::WeekNumber(QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate)), c.week)
            << c.date;
    }
}

TEST_F(LogTest, DeleteOldKeepsThisWeekAndThePreviousOne) {
    const struct {
        const char* date;
        QStringList kept;
    } cases[] = {
        {"2026-01-01", {"QelServer1.log", "QelServer53.log"}},  // week 1: previous is 53
        {"2026-03-02", {"QelServer10.log", "QelServer9.log"}},
    };
    for (const auto& c : cases) {
        // Opening for writing is enough to create each file, and f closes it at the end of every
        // pass, before the deletion starts.
        for (int i = 1; i <= 53; ++i) {
            QFile f(Path(QStringLiteral("QelServer%1.log").arg(i)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Other names are not ours to delete.
        for (const char* other : {"QelPrinter52.log", "QelServer52.txt", "QelServer052.log"}) {
            QFile f(Path(QString::fromLatin1(other)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // LogDeleteOld works from the clock and the name it is given; LogInit has not been called
        // in this test. With 2 March 2026, a Monday in week 10, the files 10 and 9 stay.
        now = At(c.date, "08:00:00");
        log.LogDeleteOld(QStringLiteral("QelServer"));

        QStringList expected = c.kept;
        expected << QStringLiteral("QelPrinter52.log") << QStringLiteral("QelServer052.log")
                 << QStringLiteral("QelServer52.txt");
        // Text order puts 10 before 9 and 052 before both, so the list is sorted to match what
        // Files() returns.
        expected.sort();
        EXPECT_EQ(Files(), expected) << c.date;
        // Empties the folder so that the survivors of one date cannot influence the next.
        for (const QString& f : Files()) QFile::remove(Path(f));
    }
}

TEST_F(LogTest, DeleteOldWithNothingToDeleteIsQuiet) {
    now = At("2026-03-02", "08:00:00");
    // No file matches the name, which must neither throw nor leave anything behind.
    EXPECT_NO_THROW(log.LogDeleteOld(QStringLiteral("QelPrinter")));
    EXPECT_TRUE(Files().isEmpty());
}

}  // namespace
