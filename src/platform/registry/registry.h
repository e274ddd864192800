#pragma once
#include <QString>

// The registry as the program knows it, kept in two INI files: the machine
// file for HKEY_LOCAL_MACHINE and the user file for HKEY_CURRENT_USER. Key
// paths and value names stay as they are. Given a root folder (tests, tools),
// the two files are machine.ini and user.ini under it and the real settings
// are never touched.
//
// The files are meant to be typed by hand: a value reads back exactly as it
// stands after the "=" (blanks around it aside); quotes, commas and ";" are
// part of the value. See the README for the layout.
enum class RegRoot { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

constexpr qint32 REG_SZ = 1;
constexpr qint32 REG_DWORD = 4;

class Registry {
public:
    // A settings file larger than this, or one that is not a regular file
    // (a FIFO, a device, a folder), is not read: its values read as missing
    // and nothing is written into it.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    explicit Registry(QString rootFolder = {});

    // REG_SZ: the text; REG_DWORD: ten zero-padded digits of the unsigned
    // value; missing, empty or more than 2048 bytes: an empty text.
    QString RegReadValue(RegRoot root, const QString& key, const QString& name) const;
    // The same, and the value's type: REG_SZ, REG_DWORD, or 0 when the text
    // comes back empty.
    QString RegReadValue(RegRoot root, const QString& key, const QString& name, qint32& type) const;
    // REG_DWORD stores the value as a 32-bit number; REG_SZ as text (used by
    // the installation tools). False when nothing was stored: a value that
    // is not of its type, or a file that cannot be written. The program's
    // own writes ignore the result; the installation tools report it.
    bool RegWriteValue(RegRoot root, const QString& key, const QString& name, qint32 type, const QString& value);

    // The file that holds root's values.
    QString ScopeFile(RegRoot root) const;
    // Creates root's file when missing and makes it readable and writable
    // by its owner only; it keeps that mode through later writes.
    bool RestrictToOwner(RegRoot root) const;

private:
    // Fixed when the object is made (any QSettings::setPath has to come
    // before), so that a read or write does not build a QSettings
    // only to learn where its file is.
    QString machineFile_;
    QString userFile_;
};
