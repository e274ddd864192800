#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

// The format shared by the built-in string table and the language files:
// UTF-8 text, one "number<TAB>text" per line. In a text, "\n", "\r", "\t" and
// "\\" stand for a line feed, a carriage return, a TAB and a backslash. Empty
// lines, lines that begin with "#" and lines without a number and a TAB are
// skipped; a number given twice keeps its last text.
QHash<qint32, QString> ParseStringTable(const QByteArray& utf8);
