#pragma once
#include "core/window_ports.h"
#include "platform/db/database.h"
#include "platform/db/file_system.h"
#include "platform/db/snapshot.h"
#include "platform/db/table_recordset.h"
#include "platform/db/workspace.h"

#include <QString>
#include <functional>
#include <memory>

struct CoreContext;

// The maintenance steps of the database opening, in their order. A test can
// make any of them fail (Database::maintenanceFault).
enum class MaintenanceStep {
    Backup,            // copy kevra.mdb to kevra_backup.mdb.new
    BackupReplace,     // the new copy takes the place of kevra_backup.mdb
    Repair,            // integrity check of kevra.mdb
    CompactDeleteOld,  // remove a kevra_compact.mdb left over
    Compact,           // VACUUM INTO kevra_compact.mdb
    CompactPrepare,    // open and check kevra_compact.mdb before it goes back
    CompactCopyBack,   // write the compacted content into kevra.mdb
    CompactDeleteCopy  // remove kevra_compact.mdb
};

// The server's database objects, from start-up to shut-down: the workspace,
// the database, the printer and job tables and the template view.
//
// Maintenance (backup, repair, compaction) runs only while this program holds
// kevra.mdb exclusively, and never deletes or replaces the file: the backup
// and the compacted copy are made through SQLite, and the compacted content is
// written back into kevra.mdb in one transaction, so that another program
// that has the file open keeps a valid database and a failure at any step
// leaves kevra.mdb as it was.
class Database {
public:
    explicit Database(CoreContext& ctx);
    ~Database();

    bool SrvOpenDatabases();
    bool SrvPrinterOpenDB();
    bool SrvJobOpenDB();
    bool SrvTemplateTypeOpenDB();
    bool SrvTemplateTypeReOpenDB();
    void SrvCloseDatabases();

    CoreContext& ctx() { return ctx_; }
    QString FilePath(const QString& name) const;

    std::unique_ptr<db::Workspace> wrkMain;
    std::unique_ptr<db::Database> dbMain;
    std::unique_ptr<db::TableRecordset> rsPrinter;
    std::unique_ptr<db::TableRecordset> rsJob;
    std::unique_ptr<db::Snapshot> rsTemplateType;

    // How long the maintenance waits for other programs' locks, and every
    // other statement for a lock held by another connection.
    int maintenanceLockTimeoutMs = 2000;
    int busyTimeoutMs = 5000;
    // Called at the start of each maintenance step; a throw fails that step.
    std::function<void(MaintenanceStep)> maintenanceFault;
    // Names the network file system that holds a folder, empty for a local one.
    std::function<QString(const QString&)> networkFileSystem = db::NetworkFileSystem;

    static const QString kTemplateViewSql;

private:
    // Refuses a database that the server could not keep safely: one on a
    // network share, or one it may not write to.
    void RequireLocalWritableFile(const QString& mdb) const;
    void Maintain();
    bool OpenTableRecordset(const QString& table, std::unique_ptr<db::TableRecordset>& into,
                            const QString& name);
    // The failure line and box of a table or view opening; only inside a catch.
    void ReportOpenFailure(const QString& name);
    void OpenTemplateView();
    void ShowFailure(const QString& text, MsgIcon icon, bool programTitle);
    void ReleaseDatabaseAndWorkspace();
    void fault(MaintenanceStep step) {
        if (maintenanceFault)
            maintenanceFault(step);
    }

    CoreContext& ctx_;
};
