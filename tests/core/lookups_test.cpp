/*
 * Checks the lookups of printers, jobs, templates and layout files against a real database and
 * program folder made anew for each test. The template view is a picture taken when it was opened:
 * changes made through a second connection stay out of it until a search misses and reopens it.
 * Several tests therefore depend on the order of their searches, and look into the view directly
 * to learn whether a reopening took place.
 */
#include "core/error.h"
#include "core/lookups.h"
#include "database_fixture_support.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <sys/stat.h>

namespace {

class LookupsTest : public DatabaseFixture {
protected:
    // The base must run first: it makes the folder and the Database object whose recordsets
    // OpenAll opens.
    void SetUp() override {
        DatabaseFixture::SetUp();
        OpenAll();
    }
    // Writes through a connection of its own, so the view that is already open does not show the
    // new record.
    void AddTemplate(int id) {
        OtherProgram()->Execute(QStringLiteral("INSERT INTO tbTemplate (Id, TemplateTypeId, Name) VALUES (?1, 1, 'ny')"), {id});
    }
    // Whether the view holds a template without reopening it.
    bool InView(int id) {
        // Searches the recordset itself, because SrvTemplateFind would reopen the view on a miss
        // and so change what is being asked.
        database->rsTemplateType->FindFirst(QStringLiteral("tbTemplate.Id = ") + QString::number(id));
        return !database->rsTemplateType->NoMatch();
    }
    void SetLayout(int id, bool present) {
        QFile f(Path(QStringLiteral("%1.lbl").arg(id)));
        if (present) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            f.remove();
        }
    }
};

TEST_F(LookupsTest, SeeksMakeTheRecordCurrent) {
    struct Case {
        bool (*seek)(Database&, qint32);
        // A pointer to member lets the table name the recordset that each seek should have moved.
        std::unique_ptr<db::TableRecordset> Database::*rs;
        qint32 id;
        bool found;
    } cases[] = {
        {&SrvPrinterSeek, &Database::rsPrinter, 3, true},
        {&SrvPrinterSeek, &Database::rsPrinter, 2, false},
        {&SrvJobSeek, &Database::rsJob, 2, true},
        {&SrvJobSeek, &Database::rsJob, 0, false},
    };
    // The fixture stores printers 1 and 3 and jobs 1 to 3, so printer 2 is a gap between records
    // and job 0 lies before the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.seek(*database, c.id), c.found);
        if (c.found) {
            EXPECT_EQ(((*database).*c.rs)->Field(QStringLiteral("Id")).toInt(), c.id);
        }
    }
}

TEST_F(LookupsTest, ATemplateAddedAfterTheViewOpenedIsFoundAfterOneReopening) {
    AddTemplate(20);
    // Shows that the view is still the old one, so the hit on the next line can only come from a
    // reopening.
    EXPECT_FALSE(InView(20));
    EXPECT_TRUE(SrvTemplateFind(*database, 20));
    EXPECT_EQ(database->rsTemplateType->Field(QStringLiteral("tbTemplate.Id")).toInt(), 20);
    EXPECT_FALSE(SrvTemplateFind(*database, 21));
    // Neither the reopening nor the final miss for 21 may leave a message in the log.
    EXPECT_EQ(LogLines(), QStringList());
}

TEST_F(LookupsTest, ARemovedTemplateIsFoundUntilAMissReopensTheView) {
    OtherProgram()->Execute(QStringLiteral("DELETE FROM tbTemplate WHERE Id = 2"));
    // A hit is answered from the old view, so the deleted record still counts until the search for
    // 99 misses.
    EXPECT_TRUE(SrvTemplateFind(*database, 2));
    EXPECT_FALSE(SrvTemplateFind(*database, 99));  // reopens
    EXPECT_FALSE(SrvTemplateFind(*database, 2));
}

TEST_F(LookupsTest, CheckModesLookAtTheFileTheRecordOrBoth) {
    // Template 1 has record and file; 30 only a file; 2 only a record.
    SetLayout(30, true);
    SetLayout(2, false);
    // Mode 1 asks for the file and mode 2 for both; 3 and -1 show that a mode outside the known
    // ones asks for the record alone.
    struct Case {
        qint32 id, mode;
        bool result;
    } cases[] = {
        {1, 0, true}, {1, 1, true}, {1, 2, true}, {30, 0, false}, {30, 1, true}, {30, 2, false},
        {2, 1, false}, {2, 2, false}, {2, 3, true}, {2, -1, true}, {30, 3, false}, {30, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SrvTemplateExists(*database, c.id, c.mode), c.result) << c.id << " mode " << c.mode;
}

TEST_F(LookupsTest, ModeTwoLooksAtTheViewEvenWhenTheFileIsMissing) {
    // Both halves are evaluated: the miss in the view reopens it.
    AddTemplate(40);
    // Template 41 has a file but no record, so its search misses, and the reopening brings in
    // template 40.
    SetLayout(41, true);
    EXPECT_FALSE(SrvTemplateExists(*database, 41, 2));
    EXPECT_TRUE(InView(40));
    // Added after that reopening, so it can be in the view below only if the search ran although
    // the file was missing.
    AddTemplate(42);
    EXPECT_FALSE(SrvTemplateExists(*database, 42, 2));  // no file, yet the view was searched
    EXPECT_TRUE(InView(42));
}

TEST_F(LookupsTest, LayoutFileTestIsForAFileOfThatNumber) {
    EXPECT_TRUE(SrvTemplateFileExists(*ctx, 0));  // the test label
    SetLayout(0, false);
    EXPECT_FALSE(SrvTemplateFileExists(*ctx, 0));
    // A folder with a layout's name does not count as its file.
    ASSERT_TRUE(QDir(folder->path()).mkdir(QStringLiteral("7.lbl")));
    EXPECT_FALSE(SrvTemplateFileExists(*ctx, 7));
    SetLayout(-3, true);
    EXPECT_TRUE(SrvTemplateFileExists(*ctx, -3));
}

// A layout file is sent to the printer as it stands, so only one that is the
// program folder's own counts: a link that leads out of it (to /etc/passwd)
// or a FIFO must not print.
TEST_F(LookupsTest, ALayoutFileIsARegularFileThatStaysInTheProgramFolder) {
    const QDir program(folder->path());
    ASSERT_TRUE(program.mkdir(QStringLiteral("layouts")));
    QFile inside(program.filePath(QStringLiteral("layouts/kept.lbl")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    // The order matters: 14 links to the link made for 11, so it leads out of the folder only
    // through a second step. Link 13 is relative and resolves from the program folder, where the
    // link itself lies.
    const struct {
        qint32 id;
        std::function<bool(const QString&)> make;
        bool usable;
    } cases[] = {
        {11, [](const QString& p) { return QFile::link(QStringLiteral("/etc/passwd"), p); }, false},
        {12, [&](const QString& p) { return QFile::link(inside.fileName(), p); }, true},
        {13, [&](const QString& p) { return QFile::link(QStringLiteral("layouts/kept.lbl"), p); }, true},
        {14, [&](const QString& p) { return QFile::link(program.filePath(QStringLiteral("11.lbl")), p); }, false},
        {15, [](const QString& p) { return QFile::link(QStringLiteral("../outside.lbl"), p); }, false},
        {16, [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, false},
    };
    // The target of link 15 must exist, so that the link is refused for where it leads and not for
    // leading nowhere.
    QFile outside(QDir(folder->path()).filePath(QStringLiteral("../outside.lbl")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    for (const auto& c : cases) {
        const QString path = program.filePath(QStringLiteral("%1.lbl").arg(c.id));
        ASSERT_TRUE(c.make(path)) << c.id;
        EXPECT_EQ(SrvTemplateFileExists(*ctx, c.id), c.usable) << c.id;
        EXPECT_EQ(SrvTemplateExists(*database, c.id, 1), c.usable) << c.id;
        // The path handed back is that of the link in the program folder, not of the file it
        // points to.
        EXPECT_EQ(SrvTemplateFilePath(*ctx, c.id), c.usable ? std::optional<QString>(path) : std::nullopt) << c.id;
    }
    // This file lies beside the temporary folder, so it does not go when that folder is deleted.
    outside.remove();
}

TEST_F(LookupsTest, AViewThatIsNotOpenIsAFailureForTheCaller) {
    OtherProgram()->Execute(QStringLiteral("DROP TABLE tbTemplateType"));
    // The miss itself reports only false, but the failed reopening leaves the recordset null, and
    // the next search meets that.
    EXPECT_FALSE(SrvTemplateFind(*database, 99));  // the reopening fails
    EXPECT_FALSE(database->rsTemplateType);
    // Caught by hand because the error number matters, not just the type.
    try {
        SrvTemplateFind(*database, 1);
        FAIL() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(e.number(), ErrorNumber::ObjectRequired);
    }
}

}  // namespace
