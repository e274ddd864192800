#pragma once
#include "core/window_ports.h"
#include "core/xlink_cipher.h"

#include <QString>
#include <functional>

struct CoreContext;
namespace db {
class Database;
class Snapshot;
class TableRecordset;
}  // namespace db

// Returns the recordset to the record that was current after visiting its
// last and first records, so that a table recordset shows that record as it
// is now in the file. Never fails: a step that cannot be done is skipped.
void DBRefreshRecordset(db::TableRecordset& recordset);
void DBRefreshRecordset(db::Snapshot& recordset);

// The largest Id of the table + 1; 1 for an empty table. Ids are not
// reserved: the number of a deleted last record is given out again. The table
// must be one of the schema's six; any other name, a table whose largest Id is
// the largest 32-bit number, and a database failure reach the caller.
qint32 DBGetNextId(db::Database& database, const QString& table);

// Busy indication: the mouse pointer (when pointer > -1) through the window's
// busy pointer, then one yield to the event loop, where other handlers may
// run. The text is shown nowhere.
void SetStatusBarText(CoreContext& ctx, const QString& text, qint16 pointer);

// A box with the OK button, shown unless the program runs silently; with the
// program's title unless told otherwise. It waits for the answer, so other
// handlers may run meanwhile.
void ShowUnlessSilent(CoreContext& ctx, const QString& text, MsgIcon icon = MsgIcon::None, bool programTitle = true);

// The plain text of a scrambled one. The decoding's output counts only when
// it is shorter than (length of text - 1) / 2 + 1 rounded half to even;
// otherwise the result is empty. A failure of the decoding reaches the caller.
using XLinkComponent = std::function<QString(const QString& text, const QString& key)>;
QString XLinkDecode(const QString& text, const QString& key,
                    const XLinkComponent& component = XLinkComponentDecode);

// The computer's name; empty when it cannot be had.
QString SysGetComputerName();
