#include "core/db_credentials.h"

#include "core/log.h"

#include <QDebug>
#include <QFileInfo>

bool DbCredentialsArePrivate(const Registry& registry, Log& log) {
    const QString file = registry.ScopeFile(kRegDbKey.root);
    const QFileInfo info(file);
    // No file, no credentials: the opening fails on its own.
    if (!info.exists()) return true;
    const auto shared = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!(info.permissions() & shared)) return true;
    const QString text = QStringLiteral("SrvOpenDatabases failed. The database credentials in ") + file +
                         QStringLiteral(" can be read by other users of this machine and are not used. Make the "
                                        "file readable by its owner only: chmod 600 ") +
                         file;
    log.LogWrite(text);
    // Also with the event log off: the server does not start without it.
    qWarning().noquote() << text;
    return false;
}
