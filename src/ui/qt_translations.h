#pragma once
#include <QString>
#include <QTranslator>

// Qt's catalogue of one language, read as Qt 6 asks for its texts: the
// standard buttons' texts, which Qt 6 looks up under QPlatformTheme, are
// taken from the older catalogues' QDialogButtonBox, and the text boxes'
// menus from QTextControl, where the catalogue has none of its own (Debian's
// Swedish one is of that kind).
class QtCatalogue : public QTranslator {
public:
    bool isEmpty() const override { return catalogue_.isEmpty(); }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool loadFor(const QString& language, const QString& folder);

private:
    QTranslator catalogue_;
};

// Qt's own texts (standard buttons, context menus, file dialogs) in the
// language of the program's texts, so that a box's buttons read "Ja" and
// "Nej" beside Swedish text. code is a language code of the language files
// ("SE", "UK", "DK", "NO", "FI"). Loads Qt's catalogue for it from Qt's
// translations folder into translator and installs it; false when there is
// none (the texts stay Qt's English).
bool LoadQtTranslations(QtCatalogue& translator, const QString& code);

// The locale name of a language code ("SE" -> "sv"); empty for an unknown code.
QString QtLanguageOf(const QString& code);
