#include "core/lookups.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/error.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Turns a recordset that was never opened, or has been closed, into a Failure instead of a null
// dereference.
template <typename Recordset>
Recordset& Open(const std::unique_ptr<Recordset>& rs) {
    if (!rs)
        throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
    return *rs;
}

bool Seek(db::TableRecordset& rs, qint32 id) {
    rs.Seek(QStringLiteral("="), id);
    return !rs.NoMatch();
}

bool Find(Database& database, qint32 id) {
    auto& view = Open(database.rsTemplateType);
    view.FindFirstEqual(QStringLiteral("tbTemplate.Id"), id);
    return !view.NoMatch();
}

}  // namespace

bool SrvPrinterSeek(Database& database, qint32 id) { return Seek(Open(database.rsPrinter), id); }

bool SrvJobSeek(Database& database, qint32 id) { return Seek(Open(database.rsJob), id); }

bool SrvTemplateFind(Database& database, qint32 id) {
    if (Find(database, id))
        return true;
    if (!database.SrvTemplateTypeReOpenDB())
        return false;
    // Find fetches the view from the database again, since reopening may have replaced the object.
    return Find(database, id);
}

std::optional<QString> SrvTemplateFilePath(const CoreContext& ctx, qint32 id) {
    const QString path = QDir(ctx.programFolder).filePath(QString::number(id) + QStringLiteral(".lbl"));
    const QFileInfo file(path);
    // isFile follows links and is true for a regular file alone.
    if (!file.isFile()) return std::nullopt;
    if (file.isSymLink()) {
        const QString folder = QFileInfo(ctx.programFolder).canonicalFilePath();
        const QString target = file.canonicalFilePath();
        if (folder.isEmpty() || !target.startsWith(folder + QLatin1Char('/'))) return std::nullopt;
    }
    return path;
}

bool SrvTemplateFileExists(const CoreContext& ctx, qint32 id) { return SrvTemplateFilePath(ctx, id).has_value(); }

bool SrvTemplateExists(Database& database, qint32 id, qint32 mode) {
    switch (mode) {
    case 1:
        return SrvTemplateFileExists(database.ctx(), id);
    case 2: {
        const bool file = SrvTemplateFileExists(database.ctx(), id);
        // Evaluated before the && so that a missing file does not skip the view search.
        const bool record = SrvTemplateFind(database, id);
        return file && record;
    }
    default:
        return SrvTemplateFind(database, id);
    }
}
