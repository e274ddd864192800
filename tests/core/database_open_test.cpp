/*
 * Opens the server's databases on real SQLite files in the fixture's folder and checks what each
 * outcome leaves behind: the result, the log lines, the message boxes, the two handles and the
 * bytes on disk. A test first puts the folder, the settings or a hook into the wanted state and
 * then calls SrvOpenDatabases, which backs up, repairs and compacts kevra.mdb before opening it. A
 * failed maintenance step gives a warning and the opening goes on, except for the copy back after
 * compaction, which makes it fail. Tests that loop over cases call Reset first in each round, and
 * set hooks and silent mode only after it.
 */
#include "core/db_credentials.h"
#include "core/error.h"
#include "core/xlink_cipher.h"
#include "database_fixture_support.h"
#include "support/sqlite_lock_holder.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives a marker text instead of empty bytes, so a missing file never
// compares equal to an empty one.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The inode number belongs to the file and not to its name, so a new file renamed over the old one
// shows as a different number. A failed stat gives 0.
ino_t Inode(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

// ASSERT_TRUE needs a void function and leaves only this helper when it fails; the calling test
// goes on with the failure recorded. The bytes are flushed when f goes out of scope, so they are
// on disk before the caller opens the database.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

using DatabaseOpenTest = DatabaseFixture;

// Neither leftover is a database, so reading jobs from kevra_backup.mdb further down can only work
// if the backup really replaced the old content.
TEST_F(DatabaseOpenTest, MaintainsAndOpensReplacingLeftoversAndCompactingInPlace) {
    WriteFile(Path(QStringLiteral("kevra_backup.mdb")), "an old backup");
    WriteFile(Path(QStringLiteral("kevra_compact.mdb")), "left over");
    {
        // Free pages that the compaction gives back.
        auto other = OtherProgram();
        // Rows 100 to 2000 are 1901 jobs of 400 hex characters each, about 760 KB of text.
        // Deleting them leaves their pages free inside the file without making it smaller. The
        // enclosing block then closes this connection, since one left open would keep the
        // maintenance from running.
        other->ExecuteScript(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO tbJob (Id, PrinterId, Job) SELECT i, 2, hex(randomblob(200)) FROM n;"
            "DELETE FROM tbJob WHERE Id >= 100;"));
    }
    // Size and inode are both taken before the opening: the first must shrink, the second must
    // stay.
    const qint64 before = QFileInfo(Path(QStringLiteral("kevra.mdb"))).size();
    const ino_t inode = Inode(Path(QStringLiteral("kevra.mdb")));

    EXPECT_TRUE(database->SrvOpenDatabases());
    // The result alone does not show that the maintenance worked, because a failed step still lets
    // the opening return true. The empty log is what shows that no step failed.
    EXPECT_EQ(LogLines(), QStringList());
    EXPECT_TRUE(boxes.shown.isEmpty());
    ASSERT_TRUE(database->wrkMain && database->dbMain);
    EXPECT_EQ(database->wrkMain->name(), QStringLiteral("wrkKevra"));
    EXPECT_EQ(Jobs(), kJobs);
    EXPECT_EQ(Jobs(QStringLiteral("kevra_backup.mdb")), kJobs);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("kevra_compact.mdb"))));
    // Nearly all of the file was the deleted jobs, so giving back the free pages must leave less
    // than a quarter of it. The limit leaves room for small changes in the tables.
    EXPECT_LT(QFileInfo(Path(QStringLiteral("kevra.mdb"))).size(), before / 4);
    database->dbMain->CheckIntegrity();
    // Compacted in place: the same file, which another program reads and
    // writes beside the server.
    EXPECT_EQ(Inode(Path(QStringLiteral("kevra.mdb"))), inode);
    // The server's own handles are still open here, so this insert and delete also show that it
    // holds no lock that would keep another program from writing.
    auto other = OtherProgram();
    other->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (9, 1, 'x')"));
    other->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = 9"));
    EXPECT_EQ(other->OpenSnapshot(QStringLiteral("SELECT count(*) AS n FROM tbJob"))->Field(QStringLiteral("n")).toInt(), 3);
    other->CheckIntegrity();
}

// Both cases end in a successful opening with all jobs present; the failed removal costs only the
// maintenance. The single log line shows that the later steps were not tried, or at least had
// nothing to report.
TEST_F(DatabaseOpenTest, AFileOfOursThatCannotBeRemovedStopsTheMaintenance) {
    struct Case {
        const char* blocked;
        const char* linePrefix;
    } cases[] = {
        {"kevra_backup.mdb", "Warning SrvOpenDatabases Backup database failed. Error: 75 "},
        {"kevra_compact.mdb",
         "Warning SrvOpenDatabases Compact database Step 1 - Failed to delete kevra_compact.mdb. Error: 75 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        Reset();
        // A folder in the file's place, with something in it, cannot be removed as a file.
        ASSERT_TRUE(QDir(folder->path()).mkpath(QString::fromLatin1(c.blocked) + QStringLiteral("/x")));
        EXPECT_TRUE(database->SrvOpenDatabases());
        const QStringList lines = LogLines();
        // This has to be an ASSERT, because the next line reads lines[0]. Only the start of the
        // line is compared, up to the error number; the text after it is left open.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QString::fromLatin1(c.linePrefix))) << qPrintable(lines[0]);
        EXPECT_EQ(Jobs(), kJobs);
    }
}

// A backup that fails before the new copy is in place leaves the previous
// backup as it was, and no half-made copy.
TEST_F(DatabaseOpenTest, AFailedBackupKeepsThePreviousOne) {
    {
        // The old backup is built as a real database holding one job, 'yesterday', which is not
        // among the fixture's jobs. Reading the file afterwards therefore tells the old backup
        // from a new one.
        db::OpenOptions create;
        create.create = true;
        auto old = db::Database::Open(Path(QStringLiteral("kevra_backup.mdb")), create);
        old->ExecuteScript(QStringLiteral("CREATE TABLE tbJob (Id INTEGER PRIMARY KEY, PrinterId INTEGER, Job TEXT);"
                                          "INSERT INTO tbJob VALUES (1, 1, 'yesterday');"));
        // A database in write-ahead mode can have -wal and -shm files beside it, and the kevra_*
        // listing below would count those as leftovers.
        old->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));  // as the server leaves a backup
    }
    // The hook is called with the step about to be done, and throwing from it makes that step
    // fail. The number and text of the Failure come back in the log line as "Error: 28 No space
    // left on device".
    database->maintenanceFault = [](MaintenanceStep s) {
        if (s == MaintenanceStep::BackupReplace) throw Failure(28, QStringLiteral("No space left on device"));
    };
    EXPECT_TRUE(database->SrvOpenDatabases());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral(
                              "Warning SrvOpenDatabases Backup database failed. Error: 28 No space left on device")});
    // The pattern finds a half-made copy under any name that begins with kevra_, and leaves out
    // kevra.mdb and kevra.mda. It also shows that no compaction was begun and left behind after
    // the failed backup.
    EXPECT_EQ(QDir(folder->path()).entryList({QStringLiteral("kevra_*")}), QStringList{QStringLiteral("kevra_backup.mdb")});
    EXPECT_EQ(Jobs(QStringLiteral("kevra_backup.mdb")), QStringList{QStringLiteral("yesterday")});
    EXPECT_EQ(Jobs(), kJobs);
}

// Databases the server cannot keep safely are refused before anything is
// touched: no backup, no compacted copy, the file as it was.
TEST_F(DatabaseOpenTest, ADatabaseOnANetworkShareOrReadOnlyIsRefusedUntouched) {
    // Two cases expect this same line: a file that is both on a share and read-only is reported as
    // being on a share.
    const QString shareLine =
        QStringLiteral("SrvOpenDatabases failed. Error: 14 The database kevra.mdb is on a network share (NFS), which "
                       "is not supported; keep the program folder on a local disk.");
    struct Case {
        const char* name;
        bool share, readOnly;
        QString line;
    } cases[] = {
        {"share", true, false, shareLine},
        {"read-only", false, true,
         QStringLiteral("SrvOpenDatabases failed. Error: 8 attempt to write a readonly database: kevra.mdb or its "
                        "folder is read-only")},
        // Making the file writable would not help on a share.
        {"both", true, true, shareLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const QString mdb = Path(QStringLiteral("kevra.mdb"));
        // The name the hook returns is the one shown in brackets in the log line, so the case
        // needs no real network share.
        if (c.share)
            database->networkFileSystem = [](const QString&) { return QStringLiteral("NFS"); };
        if (c.readOnly) {
            // Only the write permission goes. Reading must still work, as Bytes and Jobs read the
            // file before and after the refused opening.
            ASSERT_TRUE(QFile::setPermissions(mdb, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        const QByteArray bytes = Bytes(mdb);
        EXPECT_FALSE(database->SrvOpenDatabases());
        EXPECT_EQ(LogLines(), QStringList{c.line});
        ASSERT_EQ(boxes.shown.size(), 1);
        // The box repeats the log line and adds the advice about the installation after a carriage
        // return. Several failures below build their text the same way.
        EXPECT_EQ(boxes.shown[0].text, c.line + QLatin1Char('\r') + CheckInstallation());
        EXPECT_FALSE(database->wrkMain || database->dbMain);
        // An empty list means that the refusal came before the backup, the first step that makes a
        // kevra_ file.
        EXPECT_EQ(QDir(folder->path()).entryList({QStringLiteral("kevra_*")}), QStringList());
        EXPECT_EQ(Bytes(mdb), bytes);
        EXPECT_EQ(Jobs(), kJobs);
    }
}

// Both files are needed, and a missing one is reported under its own name and text number. The log
// line is the same in silent mode, where only the box is left out.
TEST_F(DatabaseOpenTest, MissingFilesGiveTheirLineAndWarningBox) {
    struct Case {
        const char* missing;
        const char* line;
        // Number of the text that the box shows in place of the log line.
        qint32 text;
        // Whether wrkMain is still set after the failure. Without kevra.mda there is no workspace;
        // without kevra.mdb the workspace is already open and stays so, while dbMain is null in
        // both cases.
        bool workspace;
    } cases[] = {
        {"kevra.mda", "SrvOpenDatabases failed. Can't find file kevra.mda.", 12030, false},
        {"kevra.mdb", "SrvOpenDatabases failed. Can't find file kevra.mdb.", 12031, true},
    };
    for (const Case& c : cases) {
        for (qint32 silent : {0, 1}) {
            SCOPED_TRACE(std::string(c.missing) + (silent ? " silent" : ""));
            Reset();
            // The bytes must be read before the removal below, which in the second case takes away
            // this very file.
            const QByteArray mdb = Bytes(Path(QStringLiteral("kevra.mdb")));
            QFile::remove(Path(QString::fromLatin1(c.missing)));
            ctx->g.gbSilentMode = silent;

            EXPECT_FALSE(database->SrvOpenDatabases());
            EXPECT_EQ(LogLines(), QStringList{QString::fromUtf8(c.line)});
            EXPECT_EQ(bool(database->wrkMain), c.workspace);
            EXPECT_FALSE(database->dbMain);
            EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("kevra_backup.mdb"))));
            // With kevra.mda missing, the database must be unchanged byte for byte. With kevra.mdb
            // missing this is normally skipped, but a new file made in its place with other
            // content would fail here.
            if (QFileInfo::exists(Path(QStringLiteral("kevra.mdb")))) {
                EXPECT_EQ(Bytes(Path(QStringLiteral("kevra.mdb"))), mdb);
            }
            if (silent) {
                EXPECT_TRUE(boxes.shown.isEmpty());
                continue;
            }
            ASSERT_EQ(boxes.shown.size(), 1);
            const MessageBoxRequest& box = boxes.shown[0];
            EXPECT_EQ(box.text, Text(c.text) + QLatin1Char('\r') + CheckInstallation());
            EXPECT_EQ(box.icon, MsgIcon::Exclamation);
            EXPECT_EQ(box.buttons, MsgButtons::OK);
            EXPECT_FALSE(box.title.has_value());
        }
    }
}

// These failures get the critical icon and a title, unlike the missing files above, which give an
// exclamation mark and no title. No workspace is left either, so the database is never reached and
// its bytes stay the same.
TEST_F(DatabaseOpenTest, WrongOrMissingCredentialsAreAGeneralFailure) {
    struct Case {
        const char* password;  // null: no password setting at all
        const char* error;
    } cases[] = {
        {"test-Pass-2", "3029 Not a valid account name or password."},
        {"", "3029 Not a valid account name or password."},
        {nullptr, "5 Invalid procedure call or argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password ? c.password : "(none)");
        Reset();
        // The password must be scrambled with the key already stored in the settings, the one the
        // server reads. With another key the decoding would go wrong, and the case would no longer
        // test a wrong password.
        const QString key = ctx->registry.RegReadValue(kRegDbKey.root, kRegDbKey.key, kRegDbKey.name);
        // A null password stores an empty setting instead of a scrambled text. That ends in error
        // 5, while a password that decodes but does not fit the account ends in 3029.
        ctx->registry.RegWriteValue(kRegDbPassword.root, kRegDbPassword.key, kRegDbPassword.name, REG_SZ,
                                    c.password ? XLinkScramble(QString::fromUtf8(c.password), key) : QString());
        const QByteArray mdb = Bytes(Path(QStringLiteral("kevra.mdb")));

        EXPECT_FALSE(database->SrvOpenDatabases());
        const QString line = QStringLiteral("SrvOpenDatabases failed. Error: ") + QString::fromUtf8(c.error);
        EXPECT_EQ(LogLines(), QStringList{line});
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, line + QLatin1Char('\r') + CheckInstallation());
        EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
        EXPECT_EQ(boxes.shown[0].title, std::optional<QString>(Text(9003)));
        EXPECT_FALSE(database->wrkMain || database->dbMain);
        EXPECT_EQ(Bytes(Path(QStringLiteral("kevra.mdb"))), mdb);
        // Neither the plain password nor its scrambled form is in the log.
        EXPECT_FALSE(Bytes(Path(ctx->log.gsLogFile)).contains("test-Pass"));
    }
}

// One read permission for group or others is enough to refuse the credentials, each alone or both
// together. The last case, with the owner's permissions only, shows that the mode was the sole
// reason for the refusals.
TEST_F(DatabaseOpenTest, CredentialsThatOthersCanReadAreRefused) {
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    const struct {
        QFile::Permissions mode;
        bool opens;
    } cases[] = {
        {owner | QFile::ReadGroup | QFile::ReadOther, false},
        {owner | QFile::ReadGroup, false},
        {owner | QFile::ReadOther, false},
        {owner, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Reset();
        // The permissions that count are those of the file behind the machine-wide settings, where
        // the database credentials are kept.
        const QString ini = ctx->registry.ScopeFile(RegRoot::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(QFile::setPermissions(ini, c.mode));
        EXPECT_EQ(database->SrvOpenDatabases(), c.opens);
        EXPECT_EQ(bool(database->dbMain), c.opens);
        // Only a refusal has a log line to compare, and that line names the file twice: as the
        // cause and in the command that mends it.
        if (c.opens) continue;
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("SrvOpenDatabases failed. The database credentials in ") +
                                          ini +
                                          QStringLiteral(" can be read by other users of this machine and are not "
                                                         "used. Make the file readable by its owner only: chmod 600 ") +
                                          ini});
    }
}

// In write-ahead mode a program that merely has the file open keeps it from
// being held exclusively, and one in a write transaction still lets others read.
TEST_F(DatabaseOpenTest, ADatabaseHeldByAnotherProgramIsOpenedWithoutMaintenance) {
    // The empty kind stands for a program that has the database open and does nothing. The other
    // two are SQLite's transaction kinds, held by the lock holder for the whole opening.
    for (const char* kind : {"", "IMMEDIATE", "EXCLUSIVE"}) {
        SCOPED_TRACE(kind);
        Reset();
        // Both holders are declared outside the if, so the one that is used stays alive until it
        // is reset after the checks.
        std::unique_ptr<db::Database> idle;
        std::optional<SqliteLockHolder> other;
        if (*kind) {
            other.emplace(Path(QStringLiteral("kevra.mdb")), kind);
            ASSERT_TRUE(other->held());
        } else {
            idle = OtherProgram();
        }
        EXPECT_TRUE(database->SrvOpenDatabases());
        // Error 5 is SQLite's code for a busy database. It is the only line, because a failed
        // backup also skips repair and compaction.
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral(
                                  "Warning SrvOpenDatabases Backup database failed. Error: 5 database is locked")});
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("kevra_backup.mdb"))));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("kevra_compact.mdb"))));
        EXPECT_TRUE(boxes.shown.isEmpty());
        EXPECT_TRUE(database->SrvJobOpenDB());  // reading goes on beside the other program
        // The other program lets go before the jobs are read and before the next round resets the
        // folder. Resetting the holder that was not used does nothing.
        idle.reset();
        other.reset();
        EXPECT_EQ(Jobs(), kJobs);
    }
}

TEST_F(DatabaseOpenTest, AFileThatIsNoDatabaseIsLeftAsItIs) {
    // A run of one letter lacks the header every SQLite database begins with, so SQLite answers
    // with error 26 as soon as it reads the file.
    const QByteArray junk(10000, 'j');
    WriteFile(Path(QStringLiteral("kevra.mdb")), junk);
    EXPECT_FALSE(database->SrvOpenDatabases());
    // Two lines in this order: the failed backup is only a warning and the opening is still tried,
    // and then the opening itself fails for the same reason.
    EXPECT_EQ(LogLines(), (QStringList{
                              QStringLiteral("Warning SrvOpenDatabases Backup database failed. Error: 26 file is not a database"),
                              QStringLiteral("SrvOpenDatabases failed. Error: 26 file is not a database")}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(Bytes(Path(QStringLiteral("kevra.mdb"))), junk);
}

// Each step is made to fail in turn, and each time the opening must succeed with all jobs. Step 4,
// the copy back, is not in the list because its failure stops the opening; the next test covers
// it.
TEST_F(DatabaseOpenTest, AFailingMaintenanceStepLogsItsWarningAndLosesNothing) {
    const QString compact = QStringLiteral("Warning SrvOpenDatabases Compact database Step ");
    struct Case {
        MaintenanceStep step;
        QString line;
        // The backup is the first step, so only its own failure leaves the folder without
        // kevra_backup.mdb.
        bool backupMade;
    } cases[] = {
        {MaintenanceStep::Backup, QStringLiteral("Warning SrvOpenDatabases Backup database failed. Error: "), false},
        {MaintenanceStep::Repair, QStringLiteral("Warning SrvOpenDatabases Repair database failed. Error: "), true},
        {MaintenanceStep::CompactDeleteOld, compact + QStringLiteral("1 - Failed to delete kevra_compact.mdb. Error: "), true},
        {MaintenanceStep::Compact, compact + QStringLiteral("2 - Failed to compact kevra.mdb to kevra_compact.mdb. Error: "), true},
        {MaintenanceStep::CompactPrepare, compact + QStringLiteral("3 - Failed to delete kevra.mdb. Error: "), true},
        {MaintenanceStep::CompactDeleteCopy, compact + QStringLiteral("5 - Failed to delete kevra_compact.mdb. Error: "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Reset();
        QList<MaintenanceStep> reached;
        // The step is recorded before the hook decides to throw. The last entry is therefore the
        // failing step only if no later one was entered.
        database->maintenanceFault = [&](MaintenanceStep s) {
            reached.append(s);
            if (s == c.step)
                throw Failure(75, QStringLiteral("Path/File access error"));
        };
        EXPECT_TRUE(database->SrvOpenDatabases());
        EXPECT_EQ(LogLines(), QStringList{c.line + QStringLiteral("75 Path/File access error")});
        EXPECT_TRUE(boxes.shown.isEmpty());
        EXPECT_EQ(reached.last(), c.step);  // the rest of the maintenance is skipped
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("kevra_backup.mdb"))), c.backupMade);
        ASSERT_TRUE(database->dbMain);
        EXPECT_TRUE(database->SrvJobOpenDB());
        EXPECT_EQ(Jobs(), kJobs);
    }
}

// The line carries no "Warning" in front, since this failure ends the opening and leaves both
// handles null.
TEST_F(DatabaseOpenTest, AFailedCopyBackIsReportedAndKeepsTheDatabase) {
    for (qint32 silent : {0, 1}) {
        Reset();
        ctx->g.gbSilentMode = silent;
        database->maintenanceFault = [](MaintenanceStep s) {
            if (s == MaintenanceStep::CompactCopyBack)
                throw Failure(75, QStringLiteral("Path/File access error"));
        };
        EXPECT_FALSE(database->SrvOpenDatabases());
        const QString error = QStringLiteral("75 Path/File access error");
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("SrvOpenDatabases Compact database Step 4 - Failed to copy "
                                                         "kevra_compact.mdb to kevra.mdb. Error: ") + error});
        EXPECT_FALSE(database->wrkMain || database->dbMain);
        EXPECT_EQ(Jobs(), kJobs);
        // The compacted copy is kept and holds all jobs, so the data is there a second time if
        // kevra.mdb was only partly written.
        EXPECT_EQ(Jobs(QStringLiteral("kevra_compact.mdb")), kJobs);
        if (silent) {
            EXPECT_TRUE(boxes.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1);
        // Here the box has its own wording and closes with text 12137, not with the log line and
        // the advice about the installation.
        EXPECT_EQ(boxes.shown[0].text,
                  QStringLiteral("SrvOpenDatabases - Failed to restore the kevra database after repair and compact. Error: ") +
                      error + QLatin1Char('\r') + Text(12137));
        EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);
        EXPECT_FALSE(boxes.shown[0].title.has_value());
    }
}

TEST_F(DatabaseOpenTest, ADamagedDatabaseIsNotCompacted) {
    {
        auto other = OtherProgram();
        // 2991 rows, from 10 to 3000, and an index on their text spread the database over many
        // pages, so there is something other than the header to damage.
        other->ExecuteScript(QStringLiteral(
            "CREATE INDEX ByJob ON tbJob (Job);"
            "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO tbJob (Id, PrinterId, Job) SELECT i, 1, hex(randomblob(40)) FROM n;"));
    }
    QFile f(Path(QStringLiteral("kevra.mdb")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // With pages of 4096 bytes, writing starts 200 bytes into the fifth page from the end and
    // stops at 2200. One page is damaged, while the header at the start of the file stays
    // readable.
    f.seek(f.size() - 5 * 4096 + 200);
    f.write(QByteArray(2000, '\x5a'));
    f.close();
    const QByteArray damaged = Bytes(Path(QStringLiteral("kevra.mdb")));
    // The result is not checked. What matters is that the repair check reports the damage, that no
    // compaction follows, and that the file keeps its bytes.
    database->SrvOpenDatabases();
    const QStringList lines = LogLines();
    ASSERT_FALSE(lines.isEmpty());
    // Error 11 is SQLite's code for a damaged database. That the repair has the first line also
    // shows that the backup before it did not fail.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Warning SrvOpenDatabases Repair database failed. Error: 11 ")))
        << qPrintable(lines[0]);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("kevra_compact.mdb"))));
    // The handles are closed before the comparison, so that whatever closing writes to the file is
    // covered too.
    database->SrvCloseDatabases();
    EXPECT_EQ(Bytes(Path(QStringLiteral("kevra.mdb"))), damaged);
}

// The two tables report a missing table as error 3078 with a text of its own, while the view
// passes on SQLite's error 1 and its message.
TEST_F(DatabaseOpenTest, TableAndViewOpeningFailuresGiveTheirLineAndBox) {
    struct Case {
        const char* drop;
        const char* line;
        // The opening method under test, called through a pointer to member so that one loop
        // serves all three.
        bool (Database::*open)();
    } cases[] = {
        {"DROP TABLE tbPrinter", "SrvPrinterOpenDB failed. Error: 3078 Cannot find the input table 'tbPrinter'.",
         &Database::SrvPrinterOpenDB},
        {"DROP TABLE tbJob", "SrvJobOpenDB failed. Error: 3078 Cannot find the input table 'tbJob'.",
         &Database::SrvJobOpenDB},
        {"DROP TABLE tbTemplateType", "SrvTemplateTypeOpenDB failed. Error: 1 no such table: tbTemplateType",
         &Database::SrvTemplateTypeOpenDB},
    };
    for (const Case& c : cases) {
        for (qint32 silent : {0, 1}) {
            SCOPED_TRACE(std::string(c.line) + (silent ? " silent" : ""));
            Reset();
            // The connection is a temporary that closes at the end of this statement, so it does
            // not hold the file when the server opens it.
            OtherProgram()->Execute(QString::fromLatin1(c.drop));
            // A missing table does not disturb the opening of the database; it shows only when
            // that table or view is opened.
            ASSERT_TRUE(database->SrvOpenDatabases());
            ctx->g.gbSilentMode = silent;
            // The pointer to member has to be applied to the plain pointer, since unique_ptr has
            // no such operator.
            EXPECT_FALSE((database.get()->*c.open)());
            EXPECT_EQ(LogLines(), QStringList{QString::fromUtf8(c.line)});
            if (silent) {
                EXPECT_TRUE(boxes.shown.isEmpty());
                continue;
            }
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.line) + QLatin1Char('\r') + CheckInstallation());
            EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);
            EXPECT_FALSE(boxes.shown[0].title.has_value());
        }
    }
}

// The first opening of the view shows a box for this same error; reopening it only writes the log
// line. The recordset is null afterwards, so callers cannot go on with the old rows.
TEST_F(DatabaseOpenTest, ReopeningTheViewFailsQuietlyAndLeavesItClosed) {
    OpenAll();
    OtherProgram()->Execute(QStringLiteral("DROP TABLE tbTemplateType"));
    EXPECT_FALSE(database->SrvTemplateTypeReOpenDB());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("SrvTemplateTypeReOpenDB failed. Error: 1 no such table: tbTemplateType")});
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_FALSE(database->rsTemplateType);
}

TEST_F(DatabaseOpenTest, CloseClosesWhatIsOpenInAnyState) {
    ASSERT_TRUE(database->SrvOpenDatabases());
    ASSERT_TRUE(database->SrvPrinterOpenDB());  // the job table and view never opened
    // Taken before the close to show that the table really was open. Afterwards the pointer is
    // only compared with null, as the object it names is gone.
    auto* printers = database->rsPrinter.get();
    database->SrvCloseDatabases();
    EXPECT_FALSE(database->rsPrinter || database->dbMain || database->wrkMain);
    EXPECT_NE(printers, nullptr);
    database->SrvCloseDatabases();  // twice is harmless
    EXPECT_EQ(LogLines(), QStringList());
}

}  // namespace
