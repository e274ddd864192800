#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file format is a plain INI file that this code reads and writes itself,
// line by line, so that a hand-typed value is never reinterpreted (QSettings
// strips quotes, splits at commas and ends a value at ";"). A value's path is
// its section and its key joined, "\" and "/" alike: "[SOFTWARE]" with
// "Dralo\Kevra\tLanguage=dk" and "[SOFTWARE\Dralo\Kevra]" with "tLanguage=dk"
// are the same value. New values are written in the first form, the one the
// files have always had.
//
// The INI file keeps no types, so the type travels in the stored text: a
// REG_DWORD as "dword:" and eight hex digits (the form of exported .reg
// files), a REG_SZ as the text itself. A text that would read back as a
// number is stored behind "sz:"; nothing else is marked, so a typed "sz:x"
// stays "sz:x".

namespace {

const QString kDwordMarker = QStringLiteral("dword:");
const QString kTextMarker = QStringLiteral("sz:");

// The reader's buffer: a value whose data do not fit reads as empty.
constexpr qsizetype kDataLimit = 2048;

// A text that the reader would take for something else unless marked.
bool NeedsMarker(QStringView text) {
    if (text.startsWith(kDwordMarker)) return true;
    return text.startsWith(kTextMarker) && NeedsMarker(text.mid(kTextMarker.size()));
}

QString Normalised(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// Section and key names in files written by QSettings carry %XX escapes.
QString Unescaped(const QString& name) {
    if (!name.contains(QLatin1Char('%'))) return name;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(name.toUtf8()));
}

QString SettingsKey(const QString& key, const QString& name) { return Normalised(key + QLatin1Char('/') + name); }

// One "key=value" line of a file: its line number, full path and value.
struct Entry {
    qsizetype line = -1;
    QString value;
};

struct IniFile {
    QStringList lines;
    bool exists = false;

    bool load(const QString& fileName) {
        exists = QFileInfo::exists(fileName);
        if (!exists) return true;
        // Without O_NONBLOCK a FIFO in the file's place would hold the open
        // until someone writes to it; only a regular file of a settings
        // file's size is read at all.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > Registry::kMaxFileSize) {
            ::close(fd);
            return false;
        }
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        // The size may have grown since the fstat.
        QString text = QString::fromUtf8(file.read(Registry::kMaxFileSize + 1));
        if (text.size() > Registry::kMaxFileSize) return false;
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        return true;
    }

    static bool IsSection(const QString& trimmed) {
        return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
    }
    static QString SectionPath(const QString& trimmed) {
        const QString name = Normalised(Unescaped(trimmed.mid(1, trimmed.size() - 2).trimmed()));
        // QSettings keeps top-level keys under [General].
        return name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString() : name;
    }

    // The last line that sets path; a later line wins, as an administrator
    // who appends a line expects.
    Entry find(const QString& path) const {
        Entry found;
        QString section;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString trimmed = lines[i].trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
                continue;
            if (IsSection(trimmed)) {
                section = SectionPath(trimmed);
                continue;
            }
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            const QString key = Normalised(Unescaped(lines[i].left(eq).trimmed()));
            const QString full = section.isEmpty() ? key : section + QLatin1Char('/') + key;
            if (full == path) found = Entry{i, lines[i].mid(eq + 1).trimmed()};
        }
        return found;
    }

    // Sets path to value: in place when a line sets it already, else under
    // the section of the path's first part, made when missing.
    void set(const QString& path, const QString& value) {
        const Entry existing = find(path);
        if (existing.line >= 0) {
            const QString& line = lines[existing.line];
            lines[existing.line] = line.left(line.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
            return;
        }
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("General") : path.left(slash);
        QString key = slash < 0 ? path : path.mid(slash + 1);
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString newLine = key + QLatin1Char('=') + value;
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString trimmed = lines[i].trimmed();
            if (!IsSection(trimmed)) continue;
            if (at >= 0) break;
            if (trimmed.mid(1, trimmed.size() - 2).trimmed() == section) at = i + 1;
        }
        if (at < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
            return;
        }
        // After the section's last value, before any blank lines that end it.
        qsizetype end = at;
        for (qsizetype i = at; i < lines.size() && !IsSection(lines[i].trimmed()); ++i)
            if (!lines[i].trimmed().isEmpty()) end = i + 1;
        lines.insert(end, newLine);
    }

    bool save(const QString& fileName) const {
        const QString folder = QFileInfo(fileName).absolutePath();
        if (!QDir().mkpath(folder)) return false;
        // A new file in place of the old one: a reader never sees half a file,
        // and the old file's mode carries over.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return false;
        // A new file is its owner's alone: the user's settings are nobody
        // else's business.
        file.setPermissions(exists ? QFile(fileName).permissions() : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray bytes;
        for (const QString& line : lines) bytes += line.toUtf8() + '\n';
        return file.write(bytes) == bytes.size() && file.commit();
    }
};

qsizetype SingleByteLength(const QString& text) {
    // One byte per character in a single-byte code page, a surrogate pair
    // being one character.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    }
    return n;
}

bool ParseDword(const QString& stored, quint32& value) {
    if (!stored.startsWith(kDwordMarker)) return false;
    const QStringView digits = QStringView(stored).mid(kDwordMarker.size());
    if (digits.size() != 8) return false;
    bool ok = false;
    value = digits.toUInt(&ok, 16);
    return ok;
}

QString ScopeFileOf(const QString& rootFolder, bool machine) {
    if (!rootFolder.isEmpty())
        return QDir(rootFolder).filePath(machine ? QStringLiteral("machine.ini") : QStringLiteral("user.ini"));
    // Only for the file's place, which QSettings knows for each platform.
    return QSettings(QSettings::IniFormat, machine ? QSettings::SystemScope : QSettings::UserScope,
                     QStringLiteral("Dralo"), QStringLiteral("Kevra"))
        .fileName();
}

}  // namespace

Registry::Registry(QString rootFolder)
    : machineFile_(ScopeFileOf(rootFolder, true)), userFile_(ScopeFileOf(rootFolder, false)) {}

QString Registry::ScopeFile(RegRoot root) const {
    return root == RegRoot::HKEY_LOCAL_MACHINE ? machineFile_ : userFile_;
}

QString Registry::RegReadValue(RegRoot root, const QString& key, const QString& name) const {
    qint32 type = 0;
    return RegReadValue(root, key, name, type);
}

QString Registry::RegReadValue(RegRoot root, const QString& key, const QString& name, qint32& type) const {
    type = 0;
    IniFile file;
    if (!file.load(ScopeFile(root))) return {};
    const Entry entry = file.find(SettingsKey(key, name));
    if (entry.line < 0) return {};
    const QString& stored = entry.value;

    quint32 number = 0;
    if (ParseDword(stored, number)) {
        type = REG_DWORD;
        return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0'));
    }

    const bool marked = stored.startsWith(kTextMarker) && NeedsMarker(QStringView(stored).mid(kTextMarker.size()));
    const QString text = marked ? stored.mid(kTextMarker.size()) : stored;
    if (SingleByteLength(text) + 1 > kDataLimit) return {};  // + its terminating NUL
    if (!text.isEmpty()) type = REG_SZ;
    return text;
}

bool Registry::RegWriteValue(RegRoot root, const QString& key, const QString& name, qint32 type,
                             const QString& value) {
    QString stored;
    if (type == REG_DWORD) {
        bool ok = false;
        const qlonglong n = value.trimmed().toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<quint32>::max())
            return false;
        stored = kDwordMarker + QStringLiteral("%1").arg(static_cast<quint32>(n), 8, 16, QLatin1Char('0'));
    } else if (type == REG_SZ) {
        // A line holds one value (blanks at its ends read back trimmed).
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) return false;
        stored = NeedsMarker(value) ? kTextMarker + value : value;
    } else {
        return false;
    }
    const QString fileName = ScopeFile(root);
    IniFile file;
    if (!file.load(fileName)) return false;
    file.set(SettingsKey(key, name), stored);
    return file.save(fileName);
}

bool Registry::RestrictToOwner(RegRoot root) const {
    const QString fileName = ScopeFile(root);
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    QFile file(fileName);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.close();
    }
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
