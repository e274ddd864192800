#pragma once
#include <QString>
#include <optional>
#include <QtGlobal>

class Database;
struct CoreContext;

// Lookups on the open database objects. They trap nothing: a failure (a
// table or view that is not open, a database error) reaches the caller.

// Seek "=" on the primary key of rsPrinter / rsJob; true when the record is
// there, and it is then current. After false the current record is undefined.
bool SrvPrinterSeek(Database& database, qint32 id);
bool SrvJobSeek(Database& database, qint32 id);

// The template in the template view; on a miss the view is opened again once
// (it is a copy taken when it was opened) and searched again.
bool SrvTemplateFind(Database& database, qint32 id);

// The path of the layout file "<id>.lbl" of the program folder when it is
// one the program may print: a regular file, or a symbolic link that leads
// to one inside the program folder. Anything else (a folder, a FIFO, a device,
// a link that leads out, to /etc/passwd say) is no layout file.
std::optional<QString> SrvTemplateFilePath(const CoreContext& ctx, qint32 id);
bool SrvTemplateFileExists(const CoreContext& ctx, qint32 id);

// Mode 1: the layout file; 2: the file and the view, both looked at, the file
// first; 0 and any other: the view.
bool SrvTemplateExists(Database& database, qint32 id, qint32 mode);
// Whether the check of that mode looks at the layout file (modes 1 and 2).
inline bool SrvTemplateModeReadsFile(qint32 mode) { return mode == 1 || mode == 2; }
