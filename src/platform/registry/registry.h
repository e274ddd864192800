#pragma once
#include <QString>

// The registry as the program knows it, over QSettings. HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER map to the system and user scopes; key paths and value
// names stay as they are. Given a root folder (tests, tools), the two scopes
// are INI files under it and the real settings are never touched.
enum class RegRoot { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

constexpr qint32 REG_SZ = 1;
constexpr qint32 REG_DWORD = 4;

class Registry {
public:
    explicit Registry(QString rootFolder = {});

    // REG_SZ: the text; REG_DWORD: ten zero-padded digits of the unsigned
    // value; missing, empty or more than 2048 bytes: an empty text.
    QString RegReadValue(RegRoot root, const QString& key, const QString& name) const;
    // REG_DWORD stores the value as a 32-bit number; REG_SZ as text (used by
    // the installation tools). Failures are ignored.
    void RegWriteValue(RegRoot root, const QString& key, const QString& name, qint32 type,
                       const QString& value);

private:
    QString rootFolder_;
};
