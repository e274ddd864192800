#include "core/strings.h"

#include "core/error.h"

#include <QLocale>
#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr qsizetype kMaxPosition = std::numeric_limits<qint16>::max();

[[noreturn]] void ThrowOverflow() { throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow")); }

// The 1-based position of a match at 0-based index; it has to fit the 16-bit
// positions the stored texts were designed around.
qsizetype CheckedPosition(qsizetype index) {
    const qsizetype position = index + 1;
    if (position > kMaxPosition) ThrowOverflow();
    return position;
}

// One leading and then one trailing separator come off, never more: a text
// that begins with two separators has an empty first field.
QString StripOuterSeparators(const QString& text, const QString& sep) {
    QString t = text;
    if (t.startsWith(sep)) t.remove(0, sep.size());
    if (t.endsWith(sep)) t.chop(sep.size());
    return t;
}

bool IsText(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

bool IsNullOrEmpty(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return true;
    return IsText(value) && value.toString().isEmpty();
}

enum class Conversion { Ok, NotANumber, OutOfRange };

// A text of at most 18 decimal digits with an optional minus sign, as the
// fields of every request are: read directly, with the value the C locale
// would give, without the cost of a floating-point parse.
std::optional<qint64> PlainWhole(QStringView text) {
    const bool negative = text.startsWith(u'-');
    if (negative) text = text.mid(1);
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return negative ? -n : n;
}

// The numeric conversion of a value into [low, high]. Texts are read in the C
// locale, so a stored "1.5" means the same on every machine; grouping
// separators are refused.
template <typename Int>
Conversion ToWhole(const QVariant& value, Int& result) {
    constexpr double low = std::numeric_limits<Int>::min();
    constexpr double high = std::numeric_limits<Int>::max();
    double number = 0.0;
    if (IsText(value)) {
        const QString text = value.toString();
        if (const std::optional<qint64> whole = PlainWhole(QStringView(text).trimmed())) {
            if (*whole < static_cast<qint64>(low) || *whole > static_cast<qint64>(high)) return Conversion::OutOfRange;
            result = static_cast<Int>(*whole);
            return Conversion::Ok;
        }
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        number = c.toDouble(text.trimmed(), &ok);
        if (!ok) return Conversion::NotANumber;
    } else {
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Char: {
            const qlonglong v = value.toLongLong();
            if (v < static_cast<qlonglong>(low) || v > static_cast<qlonglong>(high))
                return Conversion::OutOfRange;
            result = static_cast<Int>(v);
            return Conversion::Ok;
        }
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const qulonglong v = value.toULongLong();
            if (v > static_cast<qulonglong>(high)) return Conversion::OutOfRange;
            result = static_cast<Int>(v);
            return Conversion::Ok;
        }
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            number = value.toDouble();
            break;
        default:
            return Conversion::NotANumber;
        }
    }
    if (!std::isfinite(number)) return Conversion::OutOfRange;
    const double rounded = RoundHalfEven(number);
    if (rounded < low || rounded > high) return Conversion::OutOfRange;
    result = static_cast<Int>(rounded);
    return Conversion::Ok;
}

template <typename Int>
Int NullToWhole(const QVariant& value, Int defaultValue) {
    if (IsNullOrEmpty(value)) return defaultValue;
    Int result = 0;
    return ToWhole(value, result) == Conversion::Ok ? result : defaultValue;
}

}  // namespace

double RoundHalfEven(double x) {
    // Computed by hand rather than with std::nearbyint, which follows the
    // floating-point rounding mode of the thread.
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

QString StrAddBackslash(const QString& text) {
    if (text.isEmpty() || text.endsWith(QLatin1Char('\\'))) return text;
    return text + QLatin1Char('\\');
}

qint16 NullToInt(const QVariant& value, qint16 defaultValue) { return NullToWhole(value, defaultValue); }

qint32 NullToLong(const QVariant& value, qint32 defaultValue) { return NullToWhole(value, defaultValue); }

QString NullToStr(const QVariant& value, const QString& defaultValue) {
    if (IsNullOrEmpty(value)) return defaultValue;
    return value.toString();
}

qint16 StrCountFields(const QString& text, const QString& sep) {
    if (text.isEmpty() || sep.isEmpty()) return 0;
    const QString t = StripOuterSeparators(text, sep);
    qsizetype count = 0;
    for (qsizetype i = t.indexOf(sep); i >= 0; i = t.indexOf(sep, i + 1)) {
        CheckedPosition(i);
        ++count;
    }
    if (count + 1 > kMaxPosition) ThrowOverflow();
    return static_cast<qint16>(count + 1);
}

QString StrGetField(const QString& text, const QString& sep, qint16 n) {
    if (text.isEmpty() || sep.isEmpty() || n < 1) return QString();
    const QString t = StripOuterSeparators(text, sep);
    qsizetype start = 0;
    for (qint16 k = 1; k < n; ++k) {
        const qsizetype i = t.indexOf(sep, start);
        if (i < 0) return QString();
        CheckedPosition(i);
        start = i + 1;
    }
    const qsizetype end = t.indexOf(sep, start);
    if (end < 0) return t.mid(start);
    CheckedPosition(end);
    return t.mid(start, end - start);
}

StrFields::StrFields(const QString& text, const QString& sep) {
    none_ = text.isEmpty() || sep.isEmpty();
    if (none_) return;
    text_ = StripOuterSeparators(text, sep);
    if (sep.size() == 1) {
        // The usual TAB: a plain scan, which a general search costs many times over.
        const QChar c = sep[0];
        const QChar* data = text_.constData();
        for (qsizetype i = 0; i < text_.size(); ++i)
            if (data[i] == c) at_.push_back(i);
        return;
    }
    for (qsizetype i = text_.indexOf(sep); i >= 0; i = text_.indexOf(sep, i + 1)) at_.push_back(i);
}

QString StrFields::field(qint16 n) const {
    if (none_ || n < 1) return QString();
    const size_t before = size_t(n - 1);  // separators before the field
    // StrGetField checks every separator it passes; they only grow, so the
    // last one it would reach decides.
    const size_t passed = std::min(before, at_.size());
    if (passed > 0) CheckedPosition(at_[passed - 1]);
    if (at_.size() < before) return QString();
    const qsizetype start = before == 0 ? 0 : at_[before - 1] + 1;
    if (at_.size() == before) return text_.mid(start);
    const qsizetype end = at_[before];
    CheckedPosition(end);
    return text_.mid(start, end - start);
}

QString StrReplace(const QString& text, const QString& find, const QString& replacement) {
    if (find.isEmpty()) return text;
    // Built in one pass: the search after a replacement starts right behind
    // it, so only the untouched rest of the text is ever searched. Positions
    // are those in the text as it has become.
    QString result;
    qsizetype from = 0;
    for (qsizetype i = text.indexOf(find); i >= 0; i = text.indexOf(find, from)) {
        CheckedPosition(result.size() + (i - from));
        result += QStringView(text).sliced(from, i - from);
        result += replacement;
        from = i + find.size();
    }
    result += QStringView(text).sliced(from);
    return result;
}

bool StrKeyAllowed(qint16 key, const QString& filter) {
    const QLatin1Char open('['), close(']'), dash('-');
    const qint16 items = StrCountFields(filter, QStringLiteral(";"));
    for (qint16 i = 1; i <= items; ++i) {
        const QString item = StrGetField(filter, QStringLiteral(";"), i);
        const bool bracketed = item.startsWith(open) && item.endsWith(close);
        if (bracketed && item.contains(dash)) {
            QString range = item;
            range.remove(open).remove(close);
            const qint16 low = NullToInt(StrGetField(range, QStringLiteral("-"), 1), -1);
            const qint16 high = NullToInt(StrGetField(range, QStringLiteral("-"), 2), -1);
            if (low <= key && key <= high) return true;
        } else if (bracketed) {
            const QString inner = item.mid(1, item.size() - 2);
            qint16 code = 0;
            switch (ToWhole(QVariant(inner), code)) {
            case Conversion::Ok: break;
            case Conversion::NotANumber:
                throw Failure(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
            case Conversion::OutOfRange: ThrowOverflow();
            }
            if (code == key) return true;
        } else if (item.size() >= 2 && item.at(1) == dash) {
            if (item.front().unicode() <= key && key <= item.back().unicode()) return true;
        } else if (item == QString(QChar(static_cast<char16_t>(key)))) {
            return true;
        }
    }
    return false;
}
