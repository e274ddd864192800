#include "platform/db/file_system.h"

#include <sys/vfs.h>

namespace db {

QString NetworkFileSystem(const QString& folder) {
    struct statfs fs {};
    if (statfs(folder.toLocal8Bit().constData(), &fs) != 0)
        return QString();  // a folder that cannot be read fails later, with its own error
    // The magic numbers of linux/magic.h.
    switch (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul) {
    case 0x6969ul: return QStringLiteral("NFS");
    case 0x517Bul: return QStringLiteral("SMB");
    case 0xFE534D42ul: return QStringLiteral("SMB");
    case 0xFF534D42ul: return QStringLiteral("CIFS");
    default: return QString();
    }
}

}  // namespace db
