#pragma once
#include <QString>
#include <QVariant>
#include <vector>

// modString: the small text and value routines everything else builds on.
// Pure functions. Positions, lengths, counts and field numbers are 16-bit
// signed, as the stored texts and the protocol were designed around them: a
// separator or match beyond character 32,767 raises Failure(ErrorNumber::Overflow)
// (core/error.h), which callers that handle outside input trap.

QString StrAddBackslash(const QString& text);
qint16 NullToInt(const QVariant& value, qint16 defaultValue);
qint32 NullToLong(const QVariant& value, qint32 defaultValue);
QString NullToStr(const QVariant& value, const QString& defaultValue);
qint16 StrCountFields(const QString& text, const QString& sep);
QString StrGetField(const QString& text, const QString& sep, qint16 n);
QString StrReplace(const QString& text, const QString& find, const QString& replacement);
bool StrKeyAllowed(qint16 key, const QString& filter);

// The fields of one text, each exactly as StrGetField(text, sep, n) gives it
// (its overflow failure included), with the separators found in one pass:
// for reading many fields of the same request.
class StrFields {
public:
    StrFields(const QString& text, const QString& sep);
    QString field(qint16 n) const;

private:
    QString text_;  // without its outer separators
    // Where each separator starts, as StrGetField's search finds them one
    // after the other (a match may begin inside the one before).
    std::vector<qsizetype> at_;
    bool none_ = false;  // an empty text or separator: every field is empty
};

// The rounding of every numeric conversion of the program: to the nearest
// whole number, an exact half to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double x);

// The key filters of the dialogs' numeric text boxes.
inline const QString kKeyFilterDigits = QStringLiteral("0-9;[16];[8]");
inline const QString kKeyFilterAddress = QStringLiteral("0-9;[16];[8];.");

// The stored texts are padded with blanks only; tabs and line ends at their
// edges are part of the text and stay.
inline QString TrimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}
