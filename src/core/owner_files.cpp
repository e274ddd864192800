#include "core/owner_files.h"

#include <sys/stat.h>

void KeepNewFilesToOwner() {
    // Group and others lose every bit; what the owner's umask takes from
    // the owner stays taken.
    ::umask(::umask(0) | 077);
}
