/*
 * Reads and saves the start options and network settings held in tbServer. Loads use a read-only
 * snapshot, while saves go through EditFirst, which hands back a recordset already in edit mode;
 * both reach the database through Main. Each function declares its recordset pointer outside the
 * try block, so that the catch block can still close it after logging.
 */
#include "core/server_record.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/db_failure.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/strings.h"

namespace {

// Turns a null dbMain into a Failure, so that a call without an open database takes the same catch
// and log path as a failing query instead of dereferencing null.
db::Database& Main(Database& database) {
    if (!database.dbMain)
        throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
    return *database.dbMain;
}

// Accepts a null pointer, which is what the catch blocks hold when opening itself threw. Errors
// from Close are swallowed because an exception raised inside a catch block would leave the
// function.
template <typename Recordset>
void CloseQuietly(std::unique_ptr<Recordset>& rs) {
    try {
        if (rs)
            rs->Close();
    } catch (...) {
    }
}

// The first record of tbServer, made current and opened for editing.
std::unique_ptr<db::TableRecordset> EditFirst(Database& database) {
    auto rs = Main(database).OpenTable(QStringLiteral("tbServer"));
    // The index is chosen before the refresh and Edit, because Edit works on whichever record is
    // current by then.
    rs->SetIndex(QStringLiteral("PrimaryKey"));
    DBRefreshRecordset(*rs);
    rs->Edit();
    return rs;
}

}  // namespace

qint32 SrvGetServerPort(Database& database) {
    std::unique_ptr<db::Snapshot> rs;
    try {
        rs = Main(database).OpenSnapshot(QStringLiteral("SELECT Port FROM tbServer"));
        const qint32 port = NullToLong(rs->Field(QStringLiteral("Port")), 20001);
        CloseQuietly(rs);
        return port;
    } catch (...) {
        database.ctx().log.LogWrite(QStringLiteral("SrvGetServerPort failed. Error: ") + CaughtErrorText());
        CloseQuietly(rs);
        return 0;
    }
}

void SrvInitServerSettings(Database& database) {
    std::unique_ptr<db::Snapshot> rs;
    Globals& g = database.ctx().g;
    try {
        rs = Main(database).OpenSnapshot(QStringLiteral("SELECT * FROM tbServer"));
        // Reduces any stored number to 0 or 1: 5 gives 1, while 0, -1 and null give 0. If a read
        // throws, the globals not yet assigned keep their values.
        g.gbAutoStartService = NullToLong(rs->Field(QStringLiteral("AutoStartService")), 0) > 0 ? 1 : 0;
        g.gbStartMinimized = NullToLong(rs->Field(QStringLiteral("StartMinimized")), 0) > 0 ? 1 : 0;
        CloseQuietly(rs);
    } catch (...) {
        database.ctx().log.LogWrite(QStringLiteral("SrvInitServerSettings failed. Error: ") + CaughtErrorText());
        CloseQuietly(rs);
    }
}

void SrvMainSaveSettings(Database& database, qint32 autoStartService, qint32 startMinimized) {
    std::unique_ptr<db::TableRecordset> rs;
    Globals& g = database.ctx().g;
    try {
        rs = EditFirst(database);
        rs->SetField(QStringLiteral("AutoStartService"), autoStartService);
        // Assigned only after SetField has returned, so a field that is refused leaves its global
        // as it was.
        g.gbAutoStartService = autoStartService;
        rs->SetField(QStringLiteral("StartMinimized"), startMinimized);
        g.gbStartMinimized = startMinimized;
        rs->Update();
        CloseQuietly(rs);
    } catch (...) {
        database.ctx().log.LogWrite(QStringLiteral("SrvMainSaveSettings failed. Error: ") + CaughtErrorText());
        CloseQuietly(rs);
    }
}

void SrvMainSaveTCPSettings(Database& database, const QString& localAddress, qint32 localPort) {
    std::unique_ptr<db::TableRecordset> rs;
    try {
        rs = EditFirst(database);
        rs->SetField(QStringLiteral("IP"), localAddress);
        rs->SetField(QStringLiteral("Port"), localPort);
        // The computer name is looked up at each save rather than passed in by the caller.
        rs->SetField(QStringLiteral("HostName"), SysGetComputerName());
        rs->Update();
        CloseQuietly(rs);
    } catch (...) {
        database.ctx().log.LogWrite(QStringLiteral("SrvMainSaveTCPSettings failed. Error: ") + CaughtErrorText());
        CloseQuietly(rs);
    }
}
