/*
 * Opens the print server's database and hands out its recordsets. SrvOpenDatabases has to succeed
 * first: it checks the files, runs Maintain under an exclusive lock, and only then opens the
 * shared connection dbMain. The recordset openers all read through dbMain and fail while it is
 * null. Errors travel as exceptions inside the class; the public openers turn them into a log
 * line, in most cases a message to the operator, and a false result.
 */
#include "core/database.h"

#include "core/core_context.h"
#include "core/db_credentials.h"
#include "core/db_failure.h"
#include "core/error.h"
#include "core/helpers.h"
#include "platform/db/exclusive_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace {

const QString kWorkgroupFile = QStringLiteral("kevra.mda");
const QString kDatabaseFile = QStringLiteral("kevra.mdb");
const QString kBackupFile = QStringLiteral("kevra_backup.mdb");
const QString kCompactFile = QStringLiteral("kevra_compact.mdb");
// The new backup is made under this name and takes the old one's place only
// when it is complete.
const QString kNewBackupFile = QStringLiteral("kevra_backup.mdb.new");

// Thrown while dbMain is null, so that an opener called too early ends in its ordinary failure
// report.
Failure NotOpen() { return Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required")); }

// Removes a file of ours; a file that is there and stays is a failure.
void RemoveFile(const QString& path) {
    QFile file(path);
    // A file that does not exist counts as removed, so callers need not look first.
    if (file.exists() && !file.remove())
        throw Failure(75, QStringLiteral("Path/File access error: ") + file.errorString());
}

// Thrown by a maintenance step, carrying the warning that its failure logs.
struct StepFailed {
    // Ends in "Error: ", because the error text is appended to it directly.
    QString logPrefix;
    QString error;
    // True only for the step that writes over kevra.mdb. SrvOpenDatabases then refuses to start;
    // after any other failed step it logs the warning and goes on.
    bool copyBack = false;
};

}  // namespace

const QString Database::kTemplateViewSql = QStringLiteral(
    "SELECT * FROM tbTemplate INNER JOIN tbTemplateType ON tbTemplate.TemplateTypeId = tbTemplateType.Id");

Database::Database(CoreContext& ctx) : ctx_(ctx) {}

// Nothing can be thrown from here, since SrvCloseDatabases swallows the error of each Close.
Database::~Database() { SrvCloseDatabases(); }

QString Database::FilePath(const QString& name) const { return QDir(ctx_.programFolder).filePath(name); }

void Database::ShowFailure(const QString& text, MsgIcon icon, bool programTitle) {
    ShowUnlessSilent(ctx_, text, icon, programTitle);
}

// Clean-up for a failed start. The database goes before the workspace that opened it, and each
// pointer is reset even when its Close throws, so that a failed open leaves both null.
void Database::ReleaseDatabaseAndWorkspace() {
    try {
        if (dbMain)
            dbMain->Close();
    } catch (...) {
    }
    dbMain.reset();
    try {
        if (wrkMain)
            wrkMain->Close();
    } catch (...) {
    }
    wrkMain.reset();
}

bool Database::SrvOpenDatabases() {
    // Starts with a carriage return so that it can follow any of the messages below as a further
    // line.
    const QString check = QLatin1Char('\r') +
                          ctx_.texts.LangGetString(12029, ctx_.texts.LangGetString(9003, QString()));
    try {
        // The credentials are decoded into locals that go only to the workspace.
        const Registry& reg = ctx_.registry;
        // Comes before any credential is read from the registry; a refusal ends the start here.
        if (!DbCredentialsArePrivate(reg, ctx_.log)) return false;
        const QString key = reg.RegReadValue(kRegDbKey.root, kRegDbKey.key, kRegDbKey.name);
        const QString user =
            XLinkDecode(reg.RegReadValue(kRegDbUser.root, kRegDbUser.key, kRegDbUser.name), key);
        const QString password = XLinkDecode(
            reg.RegReadValue(kRegDbPassword.root, kRegDbPassword.key, kRegDbPassword.name), key);

        const QString mda = FilePath(kWorkgroupFile);
        // Tested here so that a missing file gets its own translated message instead of the
        // general one in the catch block below.
        if (!QFileInfo(mda).isFile()) {
            ctx_.log.LogWrite(QStringLiteral("SrvOpenDatabases failed. Can't find file kevra.mda."));
            ShowFailure(ctx_.texts.LangGetString(12030, QString()) + check, MsgIcon::Exclamation, false);
            return false;
        }
        wrkMain = db::Workspace::Create(QStringLiteral("wrkKevra"), mda, user, password);

        const QString mdb = FilePath(kDatabaseFile);
        if (!QFileInfo(mdb).isFile()) {
            ctx_.log.LogWrite(QStringLiteral("SrvOpenDatabases failed. Can't find file kevra.mdb."));
            ShowFailure(ctx_.texts.LangGetString(12031, QString()) + check, MsgIcon::Exclamation, false);
            return false;
        }
        // Must come before Maintain, which writes to the file and its folder. What it throws goes
        // to the outer catch and ends the start.
        RequireLocalWritableFile(mdb);

        try {
            Maintain();
        } catch (const StepFailed& failed) {
            // After a failed copy back the content of kevra.mdb is in doubt, so it is not opened.
            // The earlier steps have not written to it, and the last one only deletes the copy.
            if (failed.copyBack) {
                ctx_.log.LogWrite(failed.logPrefix + failed.error);
                ShowFailure(QStringLiteral("SrvOpenDatabases - Failed to restore the kevra database after "
                                           "repair and compact. Error: ") +
                                failed.error + QLatin1Char('\r') + ctx_.texts.LangGetString(12137, QString()),
                            MsgIcon::None, false);
                ReleaseDatabaseAndWorkspace();
                return false;
            }
            ctx_.log.LogWrite(failed.logPrefix + failed.error);
        }

        // Maintain's lock is a local there and is gone by now, whether it returned or threw;
        // otherwise this open would meet our own exclusive lock.
        db::OpenOptions shared;
        shared.busyTimeoutMs = busyTimeoutMs;
        dbMain = wrkMain->OpenDatabase(mdb, shared);
        return true;
    } catch (...) {
        const QString line = QStringLiteral("SrvOpenDatabases failed. Error: ") + CaughtErrorText();
        ctx_.log.LogWrite(line);
        ShowFailure(line + check, MsgIcon::Critical, true);
        ReleaseDatabaseAndWorkspace();
        return false;
    }
}

// Throws when the database cannot be used where it lies, and returns quietly otherwise.
void Database::RequireLocalWritableFile(const QString& mdb) const {
    const QString share = networkFileSystem(ctx_.programFolder);
    if (!share.isEmpty())
        throw Failure(SQLITE_CANTOPEN,
                      QStringLiteral("The database kevra.mdb is on a network share (%1), which is not supported; "
                                     "keep the program folder on a local disk.")
                          .arg(share));
    // A file without any write permission is read-only to us as well, even
    // where the account could write it, like a read-only file on Windows. The
    // folder must take the write-ahead log beside the file.
    const QFileInfo file(mdb);
    const QFileInfo folder(ctx_.programFolder);
    // (WriteUser would ask the account, which may be allowed anything.)
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // For example, a file with mode 0444 is writable for root, so isWritable() is true, but 0444
    // holds none of the write bits 0222 and the file is still refused.
    if (!file.isWritable() || !(file.permissions() & anyWrite) || !folder.isWritable())
        throw Failure(SQLITE_READONLY,
                      QStringLiteral("attempt to write a readonly database: kevra.mdb or its folder is read-only"));
}

// Backs up, checks and compacts kevra.mdb, then copies the compacted content back into it. The
// first failing step throws StepFailed and skips the rest; the lock and the open copy are locals,
// so they are released on every way out.
void Database::Maintain() {
    // Runs one step; its failure ends the maintenance with the step's warning.
    auto step = [this](MaintenanceStep which, const QString& logPrefix, auto&& action, bool copyBack = false) {
        try {
            // Called inside the try, so that whatever it throws counts as a failure of this step.
            fault(which);
            action();
        } catch (...) {
            // CaughtErrorText takes no argument and reads the exception being handled, so it has
            // to be called within the handler.
            throw StepFailed{logPrefix, CaughtErrorText(), copyBack};
        }
    };
    const QString warn = QStringLiteral("Warning SrvOpenDatabases ");
    const QString compactStep = warn + QStringLiteral("Compact database Step ");
    const QString mdb = FilePath(kDatabaseFile);
    const QString compact = FilePath(kCompactFile);

    // Filled by the first step and used by later ones. If it cannot be acquired, that step throws,
    // so no later step sees it null.
    std::unique_ptr<db::ExclusiveLock> lock;
    step(MaintenanceStep::Backup, warn + QStringLiteral("Backup database failed. Error: "), [&] {
        // Held until the maintenance ends: while another program holds the
        // database, nothing here touches it.
        lock = db::ExclusiveLock::Acquire(mdb, maintenanceLockTimeoutMs);
        // The old backup stays until a complete new one replaces it: a full
        // disk must not leave the server without any.
        const QString backup = FilePath(kBackupFile);
        const QString fresh = FilePath(kNewBackupFile);
        // An interrupted earlier run may have left this file behind.
        RemoveFile(fresh);
        try {
            lock->BackupTo(fresh);
            fault(MaintenanceStep::BackupReplace);
            // std::rename replaces an existing target in one step, whereas QFile::rename refuses
            // one. Both names are in the program folder.
            if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(backup).constData()) != 0)
                throw Failure(75, QStringLiteral("Path/File access error: ") + QString::fromLocal8Bit(strerror(errno)));
        } catch (...) {
            // The result is ignored so that the original error is the one reported.
            QFile::remove(fresh);
            throw;
        }
    });
    // A failure here ends the maintenance before anything is compacted or copied back.
    step(MaintenanceStep::Repair, warn + QStringLiteral("Repair database failed. Error: "),
         [&] { lock->database().CheckIntegrity(); });
    step(MaintenanceStep::CompactDeleteOld,
         compactStep + QStringLiteral("1 - Failed to delete kevra_compact.mdb. Error: "),
         [&] { RemoveFile(compact); });
    step(MaintenanceStep::Compact,
         compactStep + QStringLiteral("2 - Failed to compact kevra.mdb to kevra_compact.mdb. Error: "),
         [&] { lock->CompactInto(compact); });
    // Declared outside the steps because the copy back reads from it.
    std::unique_ptr<db::Database> compacted;
    step(MaintenanceStep::CompactPrepare, compactStep + QStringLiteral("3 - Failed to delete kevra.mdb. Error: "),
         [&] {
             // The copy is opened read-only and checked while kevra.mdb is still untouched; only a
             // copy that passes is written back.
             db::OpenOptions readOnly;
             readOnly.readOnly = true;
             compacted = db::Database::Open(compact, readOnly);
             compacted->CheckIntegrity();
         });
    step(MaintenanceStep::CompactCopyBack,
         QStringLiteral("SrvOpenDatabases Compact database Step 4 - Failed to copy kevra_compact.mdb to "
                        "kevra.mdb. Error: "),
         [&] { lock->CopyFrom(*compacted); }, true);
    // Released first, so that the file is no longer open when the next step deletes it.
    compacted.reset();
    // If this fails, the database is already complete; the next start tries to delete the file
    // again in its first compact step.
    step(MaintenanceStep::CompactDeleteCopy,
         compactStep + QStringLiteral("5 - Failed to delete kevra_compact.mdb. Error: "),
         [&] { RemoveFile(compact); });
}

// On failure the pointer is reset, so a recordset that is not null has its index set and has been
// refreshed once. The name serves only the failure report.
bool Database::OpenTableRecordset(const QString& table, std::unique_ptr<db::TableRecordset>& into,
                                  const QString& name) {
    try {
        if (!dbMain)
            throw NotOpen();
        into = dbMain->OpenTable(table);
        into->SetIndex(QStringLiteral("PrimaryKey"));
        DBRefreshRecordset(*into);
        return true;
    } catch (...) {
        into.reset();
        ReportOpenFailure(name);
        return false;
    }
}

// Call this only from a catch block, as it reports the exception being handled.
void Database::ReportOpenFailure(const QString& name) {
    const QString line = name + QStringLiteral(" failed. Error: ") + CaughtErrorText();
    ctx_.log.LogWrite(line);
    ShowFailure(line + QLatin1Char('\r') + ctx_.texts.LangGetString(12029, ctx_.texts.LangGetString(9003, QString())),
                MsgIcon::None, false);
}

// Throws on failure and may leave rsTemplateType set if the refresh fails, so both callers reset
// it in their handlers.
void Database::OpenTemplateView() {
    if (!dbMain)
        throw NotOpen();
    rsTemplateType = dbMain->OpenSnapshot(kTemplateViewSql);
    DBRefreshRecordset(*rsTemplateType);
}

bool Database::SrvPrinterOpenDB() {
    return OpenTableRecordset(QStringLiteral("tbPrinter"), rsPrinter, QStringLiteral("SrvPrinterOpenDB"));
}

bool Database::SrvJobOpenDB() {
    return OpenTableRecordset(QStringLiteral("tbJob"), rsJob, QStringLiteral("SrvJobOpenDB"));
}

bool Database::SrvTemplateTypeOpenDB() {
    try {
        OpenTemplateView();
        return true;
    } catch (...) {
        rsTemplateType.reset();
        ReportOpenFailure(QStringLiteral("SrvTemplateTypeOpenDB"));
        return false;
    }
}

// Drops the old snapshot first, so a failure leaves none rather than a stale one. Unlike
// SrvTemplateTypeOpenDB it only logs the failure and shows no message.
bool Database::SrvTemplateTypeReOpenDB() {
    rsTemplateType.reset();
    try {
        OpenTemplateView();
        return true;
    } catch (...) {
        rsTemplateType.reset();
        ctx_.log.LogWrite(QStringLiteral("SrvTemplateTypeReOpenDB failed. Error: ") + CaughtErrorText());
        return false;
    }
}

// Closes in the order of dependence: recordsets, then the database, then its workspace. Null
// members are skipped, so a second call, such as the destructor's, does nothing.
void Database::SrvCloseDatabases() {
    auto quietly = [](auto& object) {
        try {
            if (object)
                object->Close();
        } catch (...) {
        }
        object.reset();
    };
    quietly(rsTemplateType);
    quietly(rsJob);
    quietly(rsPrinter);
    quietly(dbMain);
    quietly(wrkMain);
}
