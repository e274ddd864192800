/*
 * Checks the helpers that split, count and replace in separated texts, turn QVariant values into
 * numbers or text, and match keys against a filter. Most tests run a table of cases through one
 * function and print the input when a case fails. Two rules recur: positions and counts in a text
 * must fit a signed 16-bit integer, or a Failure with the number Overflow is thrown, while the
 * Null conversions give the caller's default instead of failing. StrGetField also serves as the
 * reference that StrFields is compared with.
 */
#include "core/error.h"
#include "core/strings.h"

#include <gtest/gtest.h>

#include <QDate>
#include <functional>
#include <limits>

namespace {

const QString T = QStringLiteral("\t");

// Fields are numbered from 1; n is signed so that zero and negative numbers can be tried too.
struct FieldCase {
    QString text;
    QString sep;
    qint16 n;
    QString expected;
};

// One separator is stripped at each end before counting. "\ta\tb\t" becomes "a\tb", so field 2 is
// b and field 3 is empty; "\t\ta" becomes "\ta", so field 1 is empty and field 2 is a. A number
// outside the fields, or an empty separator, gives an empty text and no failure.
TEST(StrGetField, TakesFieldsAfterStrippingOneSeparatorAtEachEnd) {
    const FieldCase cases[] = {
        {"a\tb\tc", T, 2, "b"},
        {"a\tb\tc", T, 3, "c"},
        {"\ta\tb\t", T, 1, "a"},
        {"\ta\tb\t", T, 2, "b"},
        {"\ta\tb\t", T, 3, ""},  // the trailing separator went before counting
        {"a\t\tc", T, 2, ""},
        {"a\t\tc", T, 3, "c"},
        {"\t\ta", T, 1, ""},  // only one leading separator comes off
        {"\t\ta", T, 2, "a"},
        {"a\t", T, 2, ""},
        {"a", T, 1, "a"},
        {"a", T, 2, ""},
        {"a\tb\tc", T, 4, ""},
        {"a\tb\tc", T, 0, ""},
        {"a\tb\tc", T, -1, ""},
        {"", T, 1, ""},
        {"a\tb", "", 1, ""},
        {"\t", T, 1, ""},
        {"x|y|z", "|", 2, "y"},
        {"a;b", T, 1, "a;b"},  // another separator is just text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrGetField(c.text, c.sep, c.n), c.expected)
            << qPrintable(c.text) << " field " << c.n;
    }
}

// What StrGetField gives, or "overflow" when it fails.
QString FieldOrOverflow(const std::function<QString()>& get) {
    // Turning a failure into text lets a single EXPECT_EQ compare results and failures alike. None
    // of the texts below has a field that reads "overflow", so the two cannot be confused.
    try {
        return get();
    } catch (const Failure& f) {
        return f.number() == ErrorNumber::Overflow ? QStringLiteral("overflow") : QStringLiteral("other failure");
    }
}

TEST(StrFields, GivesEveryFieldAsStrGetFieldDoes) {
    // One character short of 32,767, so a separator put right after it stands at the last position
    // that fits.
    const QString fill(32766, QLatin1Char('x'));
    const struct {
        QString text;
        QString sep;
    } texts[] = {
        {"a\tb\tc", T},
        {"\ta\tb\t", T},
        {"\t\ta\t\t", T},
        {"a\t\tc", T},
        {"", T},
        {"a\tb", ""},
        {"\t", T},
        {"aaaa", "aa"},  // matches overlap, as in StrGetField's search
        {"xaaybaaz", "aa"},
        {"KEVRA\t1.00\tP\t1\t1\t1\tWS\t0\t\t\tanna\tjob\t\r\n", T},
        // Separators at characters 32,767 and 32,768: the first still fits.
        {fill + "\t1\t2\t3", T},
        {"a\tb" + fill + "\tc", T},
    };
    for (const auto& t : texts) {
        // Built outside FieldOrOverflow, so the constructor must accept even the texts with
        // separators too far out; an overflow may appear only when field() is called.
        const StrFields fields(t.text, t.sep);
        // The range runs from below the first field to past the last. The KEVRA text has 13
        // fields, the last being "\r\n", so 14 is one beyond its end.
        for (qint16 n = -1; n <= 14; ++n) {
            EXPECT_EQ(FieldOrOverflow([&] { return fields.field(n); }),
                      FieldOrOverflow([&] { return StrGetField(t.text, t.sep, n); }))
                << qPrintable(t.text.left(40)) << " field " << n;
        }
    }
}

// An empty text or an empty separator gives 0, but a text made only of separators still has a
// field: "\t\t" loses both tabs and counts as 1. "aaaa" split at "a" is stripped to "aa", where
// two separators make three fields.
TEST(StrCountFields, CountsSeparatorsLeftAfterStrippingPlusOne) {
    const struct {
        QString text;
        QString sep;
        qint16 expected;
    } cases[] = {
        {"", T, 0},       {"a", "", 0},         {"\t", T, 1},      {"a", T, 1},
        {"a\tb", T, 2},   {"\ta\tb\t", T, 2},   {"\t\ta", T, 2},   {"a\t\t", T, 2},
        {"\t\t", T, 1},   {"a\t\tc", T, 3},     {"0-9;[16];[8]", ";", 3},
        {"aaa", "aa", 1},  // "aa" comes off the front, "a" is left
        {"aaaa", "a", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrCountFields(c.text, c.sep), c.expected) << qPrintable(c.text);
    }
}

TEST(StrCountFields, AgreesWithStrGetFieldOnRequestLikeTexts) {
    const QString request = QStringLiteral("\tKEVRA\t1.00\tP\t3\t12\t1\tWS01\tanna\t\t77\t");
    const qint16 count = StrCountFields(request, T);
    // Fatal on a mismatch, because the count is used as a field number below. The empty ninth
    // field is counted like the others.
    ASSERT_EQ(count, 10);
    EXPECT_EQ(StrGetField(request, T, 1), "KEVRA");
    EXPECT_EQ(StrGetField(request, T, 9), "");
    EXPECT_EQ(StrGetField(request, T, count), "77");
    EXPECT_EQ(StrGetField(request, T, count + 1), "");
}

// Passes only when the call throws a Failure with both the number and the description of an
// overflow. An exception of another type is not caught here and fails the test.
void ExpectOverflow(const std::function<void()>& call, const char* what) {
    try {
        call();
        ADD_FAILURE() << what << ": no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), ErrorNumber::Overflow) << what;
        EXPECT_EQ(f.description(), "Overflow") << what;
    }
}

TEST(StringPositions, AMatchBeyondCharacter32767Overflows) {
    const QString fill(32767, QLatin1Char('x'));
    const QString longText = fill + T + "tail";  // the separator is character 32,768

    ExpectOverflow([&] { StrCountFields(longText, T); }, "count");
    // Field 1 ends before the limit, yet it overflows too, because its end is found by locating
    // the separator at character 32,768.
    ExpectOverflow([&] { StrGetField(longText, T, 1); }, "field 1");
    ExpectOverflow([&] { StrGetField(longText, T, 2); }, "field 2");
    ExpectOverflow([&] { StrReplace(longText, T, "|"); }, "replace");
    // A key filter is a text like any other.
    ExpectOverflow([&] { StrKeyAllowed(48, fill + ";0-9"); }, "key filter");

    // A match at exactly 32,767 still fits, and a long text without any
    // separator is one field with nothing to overflow.
    const QString edge = QString(32766, QLatin1Char('x')) + T + "tail";
    EXPECT_EQ(StrCountFields(edge, T), 2);
    EXPECT_EQ(StrGetField(edge, T, 2), "tail");
    EXPECT_EQ(StrReplace(edge, T, "|").size(), edge.size());
    // 65,534 characters without a separator: the length alone does not overflow, only the position
    // of a match does.
    EXPECT_EQ(StrCountFields(fill + fill, T), 1);
    EXPECT_EQ(StrGetField(fill + fill, T, 1), fill + fill);
}

TEST(StringPositions, AFieldCountBeyond32767Overflows) {
    // After the leading separator comes off, 32,767 separators remain at
    // positions 1..32,767: every position fits, the count of 32,768 does not.
    const QString text = QString(32768, QChar('\t')) + "x";
    ExpectOverflow([&] { StrCountFields(text, T); }, "count");
    // With one tab fewer, 32,766 separators remain after stripping, so the count is 32,767, the
    // largest qint16.
    EXPECT_EQ(StrCountFields(QString(32767, QChar('\t')) + "x", T), 32767);
}

TEST(StringPositions, ReplacementsThatGrowTheTextPastTheLimitOverflow) {
    // Every match sits early in the original text but is pushed beyond
    // character 32,767 by the replacements before it.
    const QString text(20000, QLatin1Char('a'));
    ExpectOverflow([&] { StrReplace(text, "a", "aa"); }, "growing replace");
    // The limit is on where a match starts, not on the length of the result. After 16,383
    // replacements the last match starts at character 32,767, which fits, and the result has
    // 32,768 characters. With 20,000 letters a later match would start at 32,769.
    EXPECT_EQ(StrReplace(QString(16384, QLatin1Char('a')), "a", "aa").size(), 32768);
}

// The search goes on behind the inserted text, so replacing "a" by "aa" ends and turns 3
// characters into 6. Matches do not overlap here: "aaaa" holds "aa" twice. An empty search text
// leaves the input unchanged.
TEST(StrReplace, ReplacesLeftToRightWithoutRescanningTheReplacement) {
    const struct {
        QString text, find, replacement, expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"aaa", "", "b", "aaa"},
        {"", "a", "b", ""},
        {"a-b-c", "-", "", "abc"},
        {"ARG#1 ARG#2 på ARG#3", "ARG#2", "Zebra", "ARG#1 Zebra på ARG#3"},
        {"abab", "ab", "ba", "baba"},
        {"aaaa", "aa", "b", "bb"},
        {"Klar", "klar", "x", "Klar"},  // case-sensitive
        {"x", "xyz", "q", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrReplace(c.text, c.find, c.replacement), c.expected)
            << qPrintable(c.text) << " / " << qPrintable(c.find);
    }
}

// An empty path stays empty, so it does not turn into a lone backslash. A forward slash at the end
// does not count as one.
TEST(StrAddBackslash, AppendsOneOnlyWhenMissing) {
    EXPECT_EQ(StrAddBackslash("C:\\Kevra"), "C:\\Kevra\\");
    EXPECT_EQ(StrAddBackslash("C:\\Kevra\\"), "C:\\Kevra\\");
    EXPECT_EQ(StrAddBackslash(""), "");
    EXPECT_EQ(StrAddBackslash("/opt/kevra/"), "/opt/kevra/\\");
}

// Serves the 32-bit and the 16-bit conversion alike; the expected qint16 values simply widen.
struct WholeCase {
    QVariant value;
    qint32 expected;
};

// Blanks and tabs around a number are ignored, but the rest of the text must be a number as a
// whole. Fractions are rounded first, halves to the even neighbour, and the range is checked
// afterwards: 2147483647.4 rounds to the largest qint32, while 2147483647.5 rounds to 2147483648
// and gives the default.
TEST(NullToLong, ConvertsNumbersAndNumericTextsElseGivesTheDefault) {
    // No convertible case below yields -7, so this result can only be the default.
    const qint32 d = -7;
    const WholeCase cases[] = {
        {QVariant(), d},
        {QVariant(QMetaType::fromType<QString>()), d},  // a null field
        {QVariant(QString()), d},
        {QVariant(QString("")), d},
        {QVariant(QByteArray()), d},
        {QVariant("abc"), d},
        {QVariant("12abc"), d},
        {QVariant(" "), d},
        {QVariant("12345678901"), d},
        {QVariant("007"), 7},
        {QVariant("-0"), 0},
        {QVariant("-"), d},
        {QVariant("--5"), d},
        {QVariant("99999999999999999999"), d},
        {QVariant(12345678901LL), d},
        {QVariant(" 12 "), 12},
        {QVariant("\t12\t"), 12},
        {QVariant("-2147483648"), std::numeric_limits<qint32>::min()},
        {QVariant("2147483647"), std::numeric_limits<qint32>::max()},
        {QVariant("2147483648"), d},
        {QVariant("1,000"), d},  // no grouping separators
        {QVariant("1.5e3"), 1500},
        {QVariant("+8"), 8},
        {QVariant("2.5"), 2},  // halves to the even neighbour
        {QVariant("3.5"), 4},
        {QVariant("-2.5"), -2},
        {QVariant("2.51"), 3},
        {QVariant(0), 0},
        {QVariant(42), 42},
        {QVariant(42u), 42},
        {QVariant(-1.5), -2},
        {QVariant(0.5), 0},
        {QVariant(2147483647.4), std::numeric_limits<qint32>::max()},
        {QVariant(2147483647.5), d},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), d},
        {QVariant(std::numeric_limits<double>::infinity()), d},
        {QVariant("nan"), d},
        {QVariant(QByteArray(" 33")), 33},
        {QVariant(QDate(2026, 1, 1)), d},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NullToLong(c.value, d), c.expected) << qPrintable(c.value.toString());
    }
}

// A number outside 16 bits gives the default and is not cut down; 40000 would otherwise wrap to
// -25536.
TEST(NullToInt, KeepsTo16Bits) {
    const qint16 d = 99;
    const WholeCase cases[] = {
        {QVariant(), d},
        {QVariant(""), d},
        {QVariant(40000), d},
        {QVariant("40000"), d},
        {QVariant(32767), 32767},
        {QVariant("-32768"), -32768},
        {QVariant(-32769), d},
        {QVariant(32767.5), d},  // rounds to 32,768
        {QVariant(" 16 "), 16},
        {QVariant("0.5"), 0},
        {QVariant("1.5"), 2},
        {QVariant("x"), d},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NullToInt(c.value, d), c.expected) << qPrintable(c.value.toString());
    }
}

// Unlike the numeric conversions, a lone blank is kept as it is, and the number 0 becomes "0" and
// does not count as empty.
TEST(NullToStr, GivesTheDefaultForNullAndEmptyAndTheTextOtherwise) {
    const QString d = QStringLiteral("COM1:#9600");
    EXPECT_EQ(NullToStr(QVariant(), d), d);
    EXPECT_EQ(NullToStr(QVariant(QMetaType::fromType<QString>()), d), d);
    EXPECT_EQ(NullToStr(QVariant(""), d), d);
    EXPECT_EQ(NullToStr(QVariant(""), ""), "");
    EXPECT_EQ(NullToStr(QVariant(" "), d), " ");  // a blank is not empty
    EXPECT_EQ(NullToStr(QVariant("Zebra 1"), d), "Zebra 1");
    EXPECT_EQ(NullToStr(QVariant(0), d), "0");
    EXPECT_EQ(NullToStr(QVariant(-12), d), "-12");
    EXPECT_EQ(NullToStr(QVariant(1.5), d), "1.5");
}

TEST(StrKeyAllowed, AdmitsExactlyWhatTheDialogFiltersName) {
    // Trying all codes from 0 to 255 also catches a filter that admits too much. The period is the
    // one key on which the two filters differ.
    for (int key = 0; key < 256; ++key) {
        const bool digit = key >= '0' && key <= '9';
        const bool control = key == 16 || key == 8;
        EXPECT_EQ(StrKeyAllowed(static_cast<qint16>(key), kKeyFilterDigits), digit || control)
            << "digits filter, key " << key;
        EXPECT_EQ(StrKeyAllowed(static_cast<qint16>(key), kKeyFilterAddress),
                  digit || control || key == '.')
            << "address filter, key " << key;
    }
}

// Items are split at semicolons, so a semicolon itself cannot be admitted, and empty items are
// passed over. Brackets hold key codes, other items characters. With an unreadable bound as -1,
// "[x-13]" runs from -1 to 13, whereas "[13-x]" runs from 13 down to -1 and admits nothing.
// Letters are case-sensitive, and "AB" without a dash does not admit A.
TEST(StrKeyAllowed, ItemForms) {
    const struct {
        QString filter;
        qint16 key;
        bool expected;
    } cases[] = {
        {"[8-13]", 8, true},   {"[8-13]", 13, true},  {"[8-13]", 14, false},
        {"[8-13]", 7, false},  {"[[8]-[13]]", 10, true},  // every bracket comes off
        {"[x-13]", -1, true},  // an unreadable bound counts as -1
        {"[x-13]", 0, true},   {"[13-x]", 13, false},
        {"[ 16 ]", 16, true},  {"[16]", 17, false},
        {"a-f", 'a', true},    {"a-f", 'f', true},   {"a-f", 'g', false},
        {"a-fz", 'y', true},   // the range runs to the item's last character
        {"A", 'A', true},      {"A", 'a', false},    {"AB", 'A', false},
        {"", 'A', false},      {";;", ';', false},   {"x;;.", '.', true},
        {"-", '-', true},      {"a-", '-', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrKeyAllowed(c.key, c.filter), c.expected)
            << qPrintable(c.filter) << " key " << c.key;
    }
}

// A single code in brackets must be a number, unlike the bound of a range, where an unreadable
// text counts as -1.
TEST(StrKeyAllowed, AKeyCodeItemThatIsNoNumberIsAnError) {
    for (const QString& filter : {QStringLiteral("[x]"), QStringLiteral("[]"), QStringLiteral("[8];[ab]")}) {
        try {
            // Key 65 is not admitted by the readable item in "[8];[ab]", so the search goes on to
            // the bad one.
            StrKeyAllowed(65, filter);
            ADD_FAILURE() << qPrintable(filter) << ": no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), ErrorNumber::TypeMismatch) << qPrintable(filter);
        }
    }
    // Items are tried in order: an admitting item before the bad one wins.
    EXPECT_TRUE(StrKeyAllowed(8, "[8];[x]"));
    // 40000 is a number but does not fit a qint16, so the failure is an overflow and not a type
    // mismatch.
    ExpectOverflow([] { StrKeyAllowed(1, "[40000]"); }, "key code out of range");
}

}  // namespace
