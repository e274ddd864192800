/*
 * Checks helpers for choosing the next Id, refreshing a recordset, setting the status bar text and
 * decoding scrambled text. The database tests share a fixture that makes a new file with an empty
 * tbJob for each test, and they change it behind the helpers' back with plain SQL. The decoding is
 * tested twice: with a lambda as the component, to check the length rule by itself, and with the
 * real cipher, to check the round trip and the refusal of bad text.
 */
#include "core/core_context.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/xlink_cipher.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "platform/db/table_recordset.h"
#include "support/scripted_ports.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Each test gets its own folder and database, so Ids added in one test cannot influence the next
// Id in another.
class DbHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::OpenOptions create;
        // The folder is new and empty, so the database file has to be created by the opening.
        create.create = true;
        database = db::Database::Open(dir.filePath(QStringLiteral("t.mdb")), create);
        database->ExecuteScript(QStringLiteral(
            "CREATE TABLE tbJob (Id INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY, Job TEXT);"));
    }
    void Add(int id) { database->Execute(QStringLiteral("INSERT INTO tbJob VALUES (?1, 'x')"), {id}); }
    // Declared before the database so that it is destroyed after it: the connection closes first
    // and then the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;
};

// An empty table starts at 1. After 1, 2 and 7 the next Id is 8, so the gap from 3 to 6 is not
// filled; once 8 is deleted, 8 is given out again.
TEST_F(DbHelpersTest, NextIdIsOneAboveTheLargestAndReusesAFreedLast) {
    EXPECT_EQ(DBGetNextId(*database, QStringLiteral("tbJob")), 1);
    for (int id : {1, 2, 7})
        Add(id);
    EXPECT_EQ(DBGetNextId(*database, QStringLiteral("tbJob")), 8);
    Add(8);
    database->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 8"));
    EXPECT_EQ(DBGetNextId(*database, QStringLiteral("tbJob")), 8);
}

TEST_F(DbHelpersTest, NextIdFailuresReachTheCaller) {
    // A table of another schema in the same file is not one of ours.
    database->Execute(QStringLiteral("CREATE TABLE tbOther (Id INTEGER)"));
    // The three names are one with a second statement in it, one that does not exist, and a table
    // that has an Id column but no primary key named PrimaryKey, as tbJob has.
    for (const char* table : {"tbJob; DROP TABLE tbJob", "tbNone", "tbOther"}) {
        bool failed = false;
        // Either exception type will do: the caller must be told, whichever layer notices the
        // fault.
        try {
            DBGetNextId(*database, QString::fromLatin1(table));
        } catch (const Failure&) {
            failed = true;
        } catch (const db::DbError&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << table;
    }
    // The answer 1 also shows that the DROP TABLE in the first name was never carried out.
    EXPECT_EQ(DBGetNextId(*database, QStringLiteral("tbJob")), 1);  // the table is still there

    // The largest 32-bit Id has no next one.
    Add(std::numeric_limits<qint32>::max());
    // 2147483647 plus 1 does not fit in 32 bits. The helper must throw Overflow and not wrap round
    // to a negative Id.
    try {
        DBGetNextId(*database, QStringLiteral("tbJob"));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(e.number(), ErrorNumber::Overflow);
    }
}

TEST_F(DbHelpersTest, RefreshKeepsThePositionAndShowsTheRecordAsStored) {
    for (int id : {1, 2, 3})
        Add(id);
    auto rs = database->OpenTable(QStringLiteral("tbJob"));
    // The recordset stands on record 2 before that record is changed by SQL, so the new text can
    // only appear if the refresh reads it again.
    rs->Seek(QStringLiteral("="), 2);
    database->Execute(QStringLiteral("UPDATE tbJob SET Job = 'new' WHERE Id = 2"));
    DBRefreshRecordset(*rs);
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 2);
    EXPECT_EQ(rs->Field(QStringLiteral("Job")).toString(), QStringLiteral("new"));

    // The current record gone: the refresh does not fail and leaves the first current.
    database->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 2"));
    DBRefreshRecordset(*rs);
    EXPECT_EQ(rs->Field(QStringLiteral("Id")).toInt(), 1);

    database->Execute(QStringLiteral("DELETE FROM tbJob"));
    // With no record at all there is no position to restore, and the refresh must simply leave the
    // recordset at its end. The same goes for the snapshot below.
    auto empty = database->OpenTable(QStringLiteral("tbJob"));
    DBRefreshRecordset(*empty);
    EXPECT_TRUE(empty->Eof());
    auto snapshot = database->OpenSnapshot(QStringLiteral("SELECT * FROM tbJob"));
    DBRefreshRecordset(*snapshot);
    EXPECT_TRUE(snapshot->Eof());
}

TEST(SetStatusBarText, SetsThePointerWhenGivenOneAndAlwaysYieldsOnce) {
    // A pointer of -1 means leave the pointer alone, so nothing may be recorded for it. Default is
    // 0, a real value that has to be set.
    struct Case {
        qint16 pointer;
        QList<qint16> set;
    } cases[] = {{MousePointer::Hourglass, {11}}, {MousePointer::Default, {0}}, {-1, {}}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        CoreContext ctx{dir.path(), dir.path()};
        RecordingBusyPointer pointer;
        ctx.busyPointer = &pointer;
        bool ran = false;
        // A timer of zero waits in the event queue and runs only when events are processed, which
        // nothing but the tested call does here.
        QTimer::singleShot(0, [&] { ran = true; });
        SetStatusBarText(ctx, QStringLiteral("Arbetar..."), c.pointer);
        EXPECT_EQ(pointer.pointers, c.set) << c.pointer;
        EXPECT_TRUE(ran) << c.pointer;  // the pending event ran inside the call
    }
}

TEST(XLinkDecode, TheOutputMustBeShorterThanTheBuffer) {
    // The buffer is half of the text length minus one, plus one, with halves rounded to the even
    // number. For 12 characters 5.5 + 1 = 6.5 gives 6, so an output of 6 does not fit and the
    // result is empty; for 14 the 7.5 gives 8 and it fits. Output is cut at the first null
    // character before its length counts, so nine characters with a null after "ab" pass a buffer
    // of 5.
    struct Case {
        int textLength;
        QString output;
        QString result;
    } cases[] = {
        {9, QStringLiteral("abcd"), QStringLiteral("abcd")},  // buffer (9 - 1) / 2 + 1 = 5
        {9, QStringLiteral("abcde"), QString()},
        {10, QStringLiteral("abcde"), QStringLiteral("abcde")},  // 5.5 rounds to 6
        {10, QStringLiteral("abcdef"), QString()},
        {12, QStringLiteral("abcdef"), QString()},  // 6.5 rounds to 6
        {14, QStringLiteral("abcdef"), QStringLiteral("abcdef")},  // 7.5 rounds to 8
        {9, QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cdefgh"), QStringLiteral("ab")},
        {0, QString(), QString()},
    };
    for (const Case& c : cases) {
        QString seenText, seenKey;
        // The lambda keeps what it was given, to show that text and key reach the component
        // unchanged, even when its output is then rejected.
        auto component = [&](const QString& text, const QString& key) {
            seenText = text;
            seenKey = key;
            return c.output;
        };
        const QString text(c.textLength, QLatin1Char('A'));
        EXPECT_EQ(XLinkDecode(text, QStringLiteral("ABCD123"), component), c.result)
            << c.textLength << " " << qPrintable(c.output);
        EXPECT_EQ(seenText, text);
        EXPECT_EQ(seenKey, QStringLiteral("ABCD123"));
    }
}

TEST(XLinkDecode, UndoesTheScramblingOnlyWithItsKey) {
    for (const QString& plain : {QString(), QStringLiteral("a"), QStringLiteral("QelServer"),
                                 QStringLiteral("l\u00f6senord med mellanslag och \u20ac")}) {
        const QString scrambled = XLinkScramble(plain, QStringLiteral("KEVR042"));
        // Every string contains the empty one, so the empty text has to be left out of this check.
        EXPECT_FALSE(!plain.isEmpty() && scrambled.contains(plain));
        EXPECT_EQ(XLinkDecode(scrambled, QStringLiteral("KEVR042")), plain);
        if (plain.size() > 3) {
            EXPECT_NE(XLinkDecode(scrambled, QStringLiteral("KEVR043")), plain);
        }
    }
    // The same text twice scrambles differently.
    EXPECT_NE(XLinkScramble(QStringLiteral("x"), QStringLiteral("KEVR042")),
              XLinkScramble(QStringLiteral("x"), QStringLiteral("KEVR042")));
    // Bad texts must throw, not give an empty result. The fourth has an odd number of digits; the
    // last has an even length and fails on its one letter outside the hex digits. Its literal is
    // split because the 5 would otherwise be read as part of the \xa9 escape.
    for (const char* bad : {"", "ABC", "0011223G44", "00112233445", "00112233\xc3\xa9" "5"}) {
        try {
            XLinkDecode(QString::fromUtf8(bad), QStringLiteral("KEVR042"));
            ADD_FAILURE() << bad;
        } catch (const Failure& e) {
            EXPECT_EQ(e.number(), kXLinkBadText);
        }
    }
}

}  // namespace
