#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <utility>

QString QtLanguageOf(const QString& code) {
    const QString upper = code.toUpper();
    if (upper == u"SE") return QStringLiteral("sv");
    if (upper == u"UK") return QStringLiteral("en");
    if (upper == u"DK") return QStringLiteral("da");
    if (upper == u"NO") return QStringLiteral("nb");
    if (upper == u"FI") return QStringLiteral("fi");
    return {};
}

QString QtCatalogue::translate(const char* context, const char* sourceText, const char* disambiguation,
                               int n) const {
    // Qt 6's names of contexts that the older catalogues hold under another.
    static constexpr std::pair<const char*, const char*> kOlderNames[] = {{"QPlatformTheme", "QDialogButtonBox"},
                                                                          {"QWidgetTextControl", "QTextControl"}};
    QString text = catalogue_.translate(context, sourceText, disambiguation, n);
    for (const auto& [now, before] : kOlderNames)
        if (text.isEmpty() && qstrcmp(context, now) == 0) text = catalogue_.translate(before, sourceText, disambiguation, n);
    return text;
}

bool QtCatalogue::loadFor(const QString& language, const QString& folder) {
    // qtbase_<lang> holds the widgets' texts; for a few languages Debian has
    // only the older whole catalogue qt_<lang>, which holds them too.
    for (const QString& name : {QStringLiteral("qtbase_"), QStringLiteral("qt_")})
        if (catalogue_.load(name + language, folder)) return true;
    return false;
}

bool LoadQtTranslations(QtCatalogue& translator, const QString& code) {
    const QString language = QtLanguageOf(code);
    if (language.isEmpty()) return false;
    return translator.loadFor(language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(&translator);
}
