/*
 * Parses a UTF-8 text of numbered strings, one per line as number, tab, text, into a hash keyed by
 * number. Lines that do not fit this form are skipped without an error.
 */
#include "core/string_table.h"

#include <QList>

namespace {

QString Unescape(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            result.append(c);
            continue;
        }
        // Advancing i consumes the escaped character, so two backslashes followed by n give one
        // backslash and the letter n, not a line break.
        const QChar next = text[++i];
        switch (next.unicode()) {
        case 'n': result.append(u'\n'); break;
        case 'r': result.append(u'\r'); break;
        case 't': result.append(u'\t'); break;
        case '\\': result.append(u'\\'); break;
        default:
            // An unknown escape is kept as written, so that a stray backslash
            // in a translator's file does not swallow a letter.
            result.append(c);
            result.append(next);
        }
    }
    return result;
}

}  // namespace

QHash<qint32, QString> ParseStringTable(const QByteArray& utf8) {
    QHash<qint32, QString> table;
    QString all = QString::fromUtf8(utf8);
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    // The pieces are views into all, which must stay unchanged while the loop runs.
    const QList<QStringView> lines = QStringView(all).split(u'\n');
    for (QStringView line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0) continue;
        bool ok = false;
        const qint32 number = line.left(tab).trimmed().toInt(&ok);
        if (!ok) continue;
        // Only the first tab separates, so later tabs stay in the text. A repeated number replaces
        // the earlier entry.
        table.insert(number, Unescape(line.mid(tab + 1)));
    }
    return table;
}
