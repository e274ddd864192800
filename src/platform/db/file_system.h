#pragma once
#include <QString>

namespace db {

// The name of the network file system that holds a folder ("NFS", "SMB",
// "CIFS"), or an empty text for a local one. The write-ahead log shares its
// index through memory-mapped files and relies on byte-range locks, which
// these file systems do not give across machines.
QString NetworkFileSystem(const QString& folder);

}  // namespace db
