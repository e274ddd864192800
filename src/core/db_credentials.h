#pragma once
#include "core/settings_values.h"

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
