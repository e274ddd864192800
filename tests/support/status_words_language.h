#pragma once
#include "core/texts.h"

#include <QDir>
#include <QFile>

// Writes the Swedish language file into a program folder: the built-in
// table, except that the six status words read differently from the status
// texts of the same states ("Klar" the text, "Ord Klar" the word). With the
// built-in table both read the same, and a word stored where a text belongs
// (or the other way round) would not show.
inline bool WriteStatusWordsLanguage(const QString& folder) {
    QByteArray content;
    const QHash<qint32, QString>& table = BuiltInStringTable();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        QString text = *it;
        if (it.key() >= 12078 && it.key() <= 12083) text.prepend(QStringLiteral("Ord "));
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
            .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
            .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        content += QByteArray::number(it.key()) + '\t' + text.toUtf8() + '\n';
    }
    QFile file(QDir(folder).filePath(LangFileName(QStringLiteral("SE"))));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
