#include "core/texts.h"

#include "core/string_table.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstddef>

extern const unsigned char kBuiltInStringsData[];
extern const std::size_t kBuiltInStringsSize;

namespace {

QString MissingText(qint32 id) {
    return QStringLiteral("String missing:") + QString::number(id);
}

// A language component read from a language file at creation.
class FileLanguage : public LanguageComponent {
public:
    explicit FileLanguage(QHash<qint32, QString> table) : table_(std::move(table)) {}

    QString GetString(qint32 id, const QString& args) const override {
        const auto it = table_.constFind(id);
        if (it == table_.constEnd()) return MissingText(id);
        return LangFillArgs(*it, args);
    }

private:
    QHash<qint32, QString> table_;
};

// The code ends up in a file name; only letters and digits may form one, so
// that a setting can never point the program at a file outside its folder.
bool IsPlainCode(const QString& code) {
    if (code.isEmpty()) return false;
    for (QChar c : code) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) return false;
    }
    return true;
}

std::unique_ptr<LanguageComponent> LoadLanguageFile(const QString& folder, const QString& code) {
    if (!IsPlainCode(code)) return nullptr;
    QFile file(QDir(folder).filePath(LangFileName(code)));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return std::make_unique<FileLanguage>(ParseStringTable(file.readAll()));
}

}  // namespace

const QHash<qint32, QString>& BuiltInStringTable() {
    static const QHash<qint32, QString> table = ParseStringTable(QByteArray::fromRawData(
        reinterpret_cast<const char*>(kBuiltInStringsData), static_cast<qsizetype>(kBuiltInStringsSize)));
    return table;
}

QString LangFillArgs(const QString& text, const QString& args) {
    if (args.isEmpty()) return text;
    const QStringList parts = args.split(u'|');
    // Arguments may come from a client (a user or workstation name), and a
    // part that holds later placeholders is filled again, so a short request
    // could double the text with every part. The fill stops before the text
    // outgrows the longest text the program handles.
    constexpr qsizetype kMaxFilledLength = 32767;
    QString result = text;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString placeholder = QStringLiteral("ARG#") + QString::number(i + 1);
        const qsizetype matches = result.count(placeholder, Qt::CaseInsensitive);
        if (matches == 0) continue;
        const qsizetype growth = matches * (parts[i].size() - placeholder.size());
        if (result.size() + growth > kMaxFilledLength) break;
        result.replace(placeholder, parts[i], Qt::CaseInsensitive);
    }
    return result;
}

QString LangFileName(const QString& code) {
    return QStringLiteral("KevraLang") + code + QStringLiteral(".lng");
}

Texts::Texts(QString programFolder) : programFolder_(std::move(programFolder)) {}

void Texts::ChooseSource() {
    if (giLangMode == 0) giLangMode = LangCreateObject(gsLanguage) ? 1 : 2;
}

Texts::~Texts() = default;

QString Texts::LangGetString(qint32 id, const QString& args) {
    ChooseSource();
    switch (giLangMode) {
    case 1:
        return goLanguage ? goLanguage->GetString(id, args) : QString();
    case 2:
        return LangGetResString(id, args);
    default:
        return QString();
    }
}

QString Texts::LangGetStringArgs(qint32 id, const QStringList& args) {
    return FillArgList(LangGetString(id, QString()), args);
}

bool Texts::LangCreateObject(const QString& code) {
    // Failures here are never shown or logged: the Swedish file, then the
    // built-in table, stand in silently.
    loadedCode_ = code;
    goLanguage = LoadLanguageFile(programFolder_, code);
    if (!goLanguage) {
        loadedCode_ = QStringLiteral("SE");
        goLanguage = LoadLanguageFile(programFolder_, loadedCode_);
    }
    return goLanguage != nullptr;
}

QString Texts::LangGetResString(qint32 id, const QString& args) const {
    const auto& table = BuiltInStringTable();
    const auto it = table.constFind(id);
    if (it == table.constEnd()) return MissingText(id);
    return LangFillArgs(*it, args);
}

QString Texts::LangCountryToCode(qint32 n) {
    switch (n) {
    case 44: return QStringLiteral("UK");
    case 45: return QStringLiteral("DK");
    case 46: return QStringLiteral("SE");
    case 47: return QStringLiteral("NO");
    case 358: return QStringLiteral("FI");
    default: return QStringLiteral("XX");
    }
}

QString Texts::LangCodeToName(const QString& code) {
    const QString upper = code.toUpper();
    if (upper == u"UK") return QStringLiteral("English(UK)");
    if (upper == u"DK") return QStringLiteral("Danish");
    if (upper == u"NO") return QStringLiteral("Norwegian");
    if (upper == u"SE") return QStringLiteral("Swedish");
    if (upper == u"FI") return QStringLiteral("Finnish");
    return QStringLiteral("Unknown");
}

QString Texts::LangTextsCode() {
    ChooseSource();
    return giLangMode == 1 ? loadedCode_.toUpper() : QStringLiteral("SE");
}

QString Texts::LangCurrentName() const {
    switch (giLangMode) {
    case 1: return LangCodeToName(gsLanguage);
    case 2: return QStringLiteral("Default (") + LangCodeToName(QStringLiteral("SE")) + QStringLiteral(")");
    default: return QString();
    }
}

namespace {

// Where "ARG#" starts at or after from, in any case; -1 when nowhere. No
// other character folds to a, r or g, so comparing ASCII letters is the whole
// case-insensitive match, without its cost for every job.
qsizetype FindArgMarker(const QString& text, qsizetype from) {
    auto is = [](QChar c, char16_t upper) { return c == upper || c == char16_t(upper + 32); };
    for (qsizetype i = from; i + 4 <= text.size(); ++i)
        if (is(text[i], u'A') && is(text[i + 1], u'R') && is(text[i + 2], u'G') && text[i + 3] == u'#') return i;
    return -1;
}

}  // namespace

// Fills ARG#1, ARG#2, ... in one pass, so that a job name or user name that
// holds a "|" or an "ARG#" of its own is shown as it is.
QString FillArgList(const QString& text, const QStringList& args) {
    QString out;
    qsizetype size = text.size();
    for (const QString& a : args) size += a.size();
    out.reserve(size);
    const QStringView all(text);
    qsizetype i = 0;
    constexpr qsizetype kMarkerSize = 4;
    while (i < text.size()) {
        const qsizetype at = FindArgMarker(text, i);
        if (at < 0) break;
        qsizetype end = at + kMarkerSize;
        while (end < text.size() && text[end].isDigit()) ++end;
        const int n = all.mid(at + kMarkerSize, end - at - kMarkerSize).toInt();
        out += all.mid(i, at - i);
        if (n >= 1 && n <= args.size()) out += args[n - 1];
        else out += all.mid(at, end - at);
        i = end;
    }
    out += all.mid(i);
    return out;
}

