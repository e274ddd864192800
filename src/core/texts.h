#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

// A language component: the replaceable source of the numbered texts. Here it
// is a language file in the program folder, one per language code.
class LanguageComponent {
public:
    virtual ~LanguageComponent() = default;
    virtual QString GetString(qint32 id, const QString& args) const = 0;
};

// The one way to obtain a user-visible text by number. The source (component
// or built-in table) is chosen at the first call and kept until the end.
class Texts {
public:
    explicit Texts(QString programFolder);
    ~Texts();

    QString LangGetString(qint32 id, const QString& args);
    // The same with the arguments apart: an argument may hold a "|" of its
    // own (a printer's name) or an "ARG#" and is still put in as it is.
    QString LangGetStringArgs(qint32 id, const QStringList& args);
    bool LangCreateObject(const QString& code);
    QString LangGetResString(qint32 id, const QString& args) const;
    static QString LangCountryToCode(qint32 n);
    static QString LangCodeToName(const QString& code);
    QString LangCurrentName() const;
    // The language code of the texts in use: the language file's, or "SE"
    // for the Swedish file or the built-in table standing in. Decides the
    // source when no text was asked for yet.
    QString LangTextsCode();

    QString gsLanguage = QStringLiteral("SE");
    qint16 giLangMode = 0;  // 0 undecided, 1 language component, 2 built-in table
    std::unique_ptr<LanguageComponent> goLanguage;

private:
    // At the first text asked for: the language file, or the built-in table.
    void ChooseSource();

    QString programFolder_;
    QString loadedCode_;  // the code of the file in goLanguage
};

// The built-in Swedish string table (resources/strings).
const QHash<qint32, QString>& BuiltInStringTable();

// Fills the placeholders "ARG#1", "ARG#2", ... of a text from the "|"-separated
// args (letter case ignored, parts applied in ascending order, each on the text
// the previous one left). Empty args leave the text as it is. A part that
// would make the text longer than 32,767 characters is not put in, nor are
// the parts after it. The built-in table and the language files fill their
// texts by this one rule.
QString LangFillArgs(const QString& text, const QString& args);
// Fills ARG#1, ARG#2, ... from a list, in one pass, so that an argument that
// holds a "|" or an "ARG#" of its own is put in as it is. For names from a
// request (a job name, a user name).
QString FillArgList(const QString& text, const QStringList& args);

// The language file of a language code in the program folder: "KevraLang" +
// code + ".lng", in the string table's format (core/string_table.h).
QString LangFileName(const QString& code);
