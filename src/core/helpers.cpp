/*
 * Small helpers for the database, the user interface and text decoding, independent of each other
 * and without state of their own. They reach the program through the CoreContext or the objects
 * passed in. Failures are treated differently: the refresh swallows them, the Id lookup throws,
 * and the decoding and the computer name give an empty string for a result they reject.
 */
#include "core/helpers.h"

#include "core/core_context.h"
#include "core/error.h"
#include "core/strings.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "platform/db/table_recordset.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {

// Each step has its own trap, so a failed move does not keep the bookmark from being restored. On
// an empty recordset the moves may fail without consequence.
template <typename Recordset>
void Refresh(Recordset& rs) {
    QVariant mark;
    bool hasMark = false;
    try {
        mark = rs.Bookmark();
        hasMark = true;
    } catch (...) {
    }
    try {
        rs.MoveLast();
    } catch (...) {
    }
    try {
        rs.MoveFirst();
    } catch (...) {
    }
    // Without a bookmark there is nowhere to return to, and the recordset stays where the moves
    // left it.
    if (hasMark) {
        try {
            rs.SetBookmark(mark);
        } catch (...) {
        }
    }
}

}  // namespace

void DBRefreshRecordset(db::TableRecordset& recordset) { Refresh(recordset); }
void DBRefreshRecordset(db::Snapshot& recordset) { Refresh(recordset); }

qint32 DBGetNextId(db::Database& database, const QString& table) {
    // The name goes into the SQL text, so only the tables of our own schema may.
    static const QStringList tables{QStringLiteral("tbPrinter"),     QStringLiteral("tbJob"),
                                    QStringLiteral("tbServer"),      QStringLiteral("tbTemplate"),
                                    QStringLiteral("tbTemplateType"), QStringLiteral("tbPrinterType")};
    if (!tables.contains(table))
        throw Failure(ErrorNumber::TypeMismatch, QStringLiteral("Not a table name: ") + table);
    // Read for every stored job, so a single value rather than a snapshot.
    const qint32 max =
        NullToLong(database.QueryValue(QStringLiteral("SELECT MAX(Id) AS MaxId FROM ") + table + QLatin1Char(' ')), 0);
    // The largest 32-bit Id has no successor: the number would wrap round to
    // a negative one.
    if (max == std::numeric_limits<qint32>::max())
        throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return max + 1;
}

void SetStatusBarText(CoreContext& ctx, const QString& text, qint16 pointer) {
    Q_UNUSED(text);
    if (pointer > -1)
        ctx.busyPointer->SetMousePointer(pointer);
    // Events can only be processed once an application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void ShowUnlessSilent(CoreContext& ctx, const QString& text, MsgIcon icon, bool programTitle) {
    if (ctx.g.gbSilentMode) return;
    MessageBoxRequest box;
    box.text = text;
    box.icon = icon;
    if (programTitle) box.title = ctx.g.gsAppTitle;
    ctx.messageBox->MsgBox(box);
}

// For example, texts of 6 and 8 characters give 3.5 and 4.5, both rounded to 4, so at most 3
// decoded characters are accepted. An empty text gives 0, which no output can be shorter than.
QString XLinkDecode(const QString& text, const QString& key, const XLinkComponent& component) {
    // std::nearbyint rounds halves to the even neighbour.
    const qsizetype buffer = qsizetype(std::nearbyint((double(text.size()) - 1.0) / 2.0 + 1.0));
    QString output = component(text, key);
    // The cut comes before the length check, so whatever follows the first NUL does not count.
    const qsizetype nul = output.indexOf(QChar(u'\0'));
    if (nul >= 0)
        output.truncate(nul);
    return output.size() < buffer ? output : QString();
}

QString SysGetComputerName() {
    QString name = QHostInfo::localHostName();
    const qsizetype nul = name.indexOf(QChar(u'\0'));
    if (nul >= 0)
        name.truncate(nul);
    return name.size() <= 255 ? name : QString();
}
