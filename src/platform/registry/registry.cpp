#include "platform/registry/registry.h"

#include <QDir>
#include <QSettings>
#include <QVariant>
#include <limits>
#include <memory>

// The INI file keeps no types, so the type travels in the stored text: a
// REG_DWORD as "dword:" and eight hex digits (the form of exported .reg
// files), a REG_SZ as the text itself. A text that begins with one of the
// two markers is stored behind "sz:", so that it can never read back as a
// number or lose its first characters.

namespace {

const QString kDwordMarker = QStringLiteral("dword:");
const QString kTextMarker = QStringLiteral("sz:");

// The reader's buffer: a value whose data do not fit reads as empty.
constexpr qsizetype kDataLimit = 2048;

std::unique_ptr<QSettings> OpenScope(const QString& rootFolder, RegRoot root) {
    const bool machine = root == RegRoot::HKEY_LOCAL_MACHINE;
    if (!rootFolder.isEmpty()) {
        return std::make_unique<QSettings>(
            QDir(rootFolder).filePath(machine ? QStringLiteral("machine.ini")
                                              : QStringLiteral("user.ini")),
            QSettings::IniFormat);
    }
    auto settings = std::make_unique<QSettings>(
        QSettings::IniFormat, machine ? QSettings::SystemScope : QSettings::UserScope,
        QStringLiteral("Dralo"), QStringLiteral("Kevra"));
    // The user scope would otherwise also answer with machine values.
    settings->setFallbacksEnabled(false);
    return settings;
}

QString SettingsKey(const QString& key, const QString& name) {
    QString path = key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path + QLatin1Char('/') + name;
}

// Length of the text in a single-byte code page: one byte per character,
// a surrogate pair being one character.
qsizetype SingleByteLength(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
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

}  // namespace

Registry::Registry(QString rootFolder) : rootFolder_(std::move(rootFolder)) {}

QString Registry::RegReadValue(RegRoot root, const QString& key, const QString& name) const {
    const auto settings = OpenScope(rootFolder_, root);
    const QVariant value = settings->value(SettingsKey(key, name));
    if (!value.isValid()) return {};
    const QString stored = value.toString();

    quint32 number = 0;
    if (ParseDword(stored, number)) return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0'));

    const QString text = stored.startsWith(kTextMarker) ? stored.mid(kTextMarker.size()) : stored;
    if (SingleByteLength(text) + 1 > kDataLimit) return {};  // + its terminating NUL
    return text;
}

void Registry::RegWriteValue(RegRoot root, const QString& key, const QString& name, qint32 type,
                             const QString& value) {
    QString stored;
    if (type == REG_DWORD) {
        bool ok = false;
        const qlonglong n = value.trimmed().toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<quint32>::max())
            return;
        stored = kDwordMarker + QStringLiteral("%1").arg(static_cast<quint32>(n), 8, 16, QLatin1Char('0'));
    } else if (type == REG_SZ) {
        const bool marked = value.startsWith(kDwordMarker) || value.startsWith(kTextMarker);
        stored = marked ? kTextMarker + value : value;
    } else {
        return;
    }
    const auto settings = OpenScope(rootFolder_, root);
    settings->setValue(SettingsKey(key, name), stored);
    settings->sync();
}
