#pragma once
#include "core/settings_values.h"

class Log;

// The workgroup account that opens the database: user name and password
// scrambled (core/xlink_cipher.h) and the decoding key, all installation
// settings under the program's machine-wide key. The installation tool
// writes them; the database opening reads them. Their plain values are
// never logged or shown.
inline const SettingsValue kRegDbUser{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyServer,
                                      QStringLiteral("tDbUser"), REG_SZ, QString()};
inline const SettingsValue kRegDbPassword{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyServer,
                                          QStringLiteral("tDbPassword"), REG_SZ, QString()};
inline const SettingsValue kRegDbKey{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyServer,
                                     QStringLiteral("tDbKey"), REG_SZ, QString()};

// False, with a log line that names the file and the fix, when the file that
// holds the credentials can be read by the owner's group or by others: the
// decoding key lies beside the scrambled values, so whoever can read the file
// has the password. The credentials are then not used, as ssh refuses a key
// that others can read.
bool DbCredentialsArePrivate(const Registry& registry, Log& log);
