#pragma once
#include <QString>

// The stored texts are padded with blanks only; tabs and line ends at their
// edges are part of the text and stay.
inline QString TrimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}
