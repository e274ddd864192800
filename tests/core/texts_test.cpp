/*
 * Looks up numbered user texts and fills their ARG#n placeholders, taking the texts from a
 * built-in Swedish table or from a language file in the program folder. A Texts object chooses its
 * source at the first LangGetString and keeps it, so language files and gsLanguage must be in
 * place before that call. giLangMode then shows the choice: 1 for a file, 2 for the built-in
 * table. LangFillArgs and the conversions of country and language codes are also tested on their
 * own.
 */
#include "core/texts.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A program folder of its own for every test, holding the language files the
// test writes.
class TextsTest : public ::testing::Test {
protected:
    // Takes raw bytes, so a test decides on the encoding and line ends itself. The file is closed
    // on return and is complete before a Texts object reads it. ASSERT_TRUE works only in a void
    // function and leaves just this helper, not the calling test.
    void WriteFile(const QString& name, const QByteArray& content) {
        QFile file(QDir(dir_.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The name comes from LangFileName, so the tests write to the same name as that function gives
    // for the code.
    void WriteLanguage(const QString& code, const QByteArray& content) {
        WriteFile(LangFileName(code), content);
    }
    QString Folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

TEST(BuiltInStringTable, HoldsEveryTextTheServerAsksFor) {
    // Both ends of a range are included; numbers between ranges, such as 12010 to 12013, are not
    // required.
    std::vector<std::pair<qint32, qint32>> ranges = {
        {9001, 9001},   {9003, 9003},   {10054, 10054}, {10080, 10082}, {12001, 12009},
        {12014, 12072}, {12074, 12141}, {13002, 13007}, {13009, 13010}};
    const auto& table = BuiltInStringTable();
    for (const auto& [first, last] : ranges) {
        for (qint32 id = first; id <= last; ++id) {
            // Checked apart from the text, because value() gives an empty string for an absent
            // number too.
            EXPECT_TRUE(table.contains(id)) << id;
            EXPECT_FALSE(table.value(id).isEmpty()) << id;
        }
    }
}

TEST(BuiltInStringTable, KeepsTheTextsExactly) {
    // Non-ASCII letters, access marks, doubled blanks and trailing punctuation
    // must survive the trip from the file into the library.
    const auto& table = BuiltInStringTable();
    EXPECT_EQ(table.value(12091), QString::fromUtf8("&Ändra"));
    EXPECT_EQ(table.value(12139), QString::fromUtf8("Övrig trafik"));
    EXPECT_EQ(table.value(10081),
              QStringLiteral("Version ARG#1.ARG#2.ARG#3,  Zem Version ARG#4,  ARG#5,  ARG#6"));
    EXPECT_EQ(table.value(12024), QStringLiteral("Status skrivare :"));
    EXPECT_EQ(table.value(12040), QStringLiteral("Vill du ta bort skrivaren 'ARG#1' ?"));
    // Later tests use 12073 as a number without a text, so it has to stay absent.
    EXPECT_FALSE(table.contains(12073));
}

TEST(BuiltInStringTable, PortChangeNoticeReadsAsTheOperatorGuide) {
    // The settings dialog joins five texts into one notice; together they
    // must read as the step-by-step guide the operators know.
    const auto& t = BuiltInStringTable();
    // The texts are joined with character 13 alone. Two in a row leave an empty entry when the
    // notice is split again, which accounts for the three empty lines in the expected list.
    const QString cr(QChar(13));
    const QString notice = t.value(12001) + cr + cr + t.value(12002) + cr + cr + t.value(12003) + cr +
                           QStringLiteral("    ") + t.value(12004) + cr + cr + t.value(12005);
    EXPECT_EQ(notice.split(cr), QStringList({QString::fromUtf8("TCP-porten ändrad!"), QString(),
                                             QString::fromUtf8("Alla klienters inställningar måste uppdateras!"),
                                             QString(),
                                             QString::fromUtf8("1. Starta Kevra - Inställningar och tryck på F5."),
                                             QString::fromUtf8("    - inställningarna uppdateras automatiskt."),
                                             QString(),
                                             QString::fromUtf8("2. Upprepa punkt 1 på samtliga arbetsstationer.")}));
}

// Arguments are split at "|", and part n replaces each ARG#n, whatever its case. Parts are filled
// in order into the text so far, so "ARG#2|x" first turns "ARG#1 på ARG#2" into "ARG#2 på ARG#2"
// and then into "x på x". An empty argument text leaves the placeholders, an empty part removes
// them, and surplus parts are ignored.
TEST(LangFillArgs, FillsPlaceholdersPartByPart) {
    struct Case {
        const char* text;
        const char* args;
        const char* expected;
    };
    const Case cases[] = {
        {"Vill du avsluta ARG#1?", "Kevra - Printerserver", "Vill du avsluta Kevra - Printerserver?"},
        {"Vill du avsluta ARG#1?", "", "Vill du avsluta ARG#1?"},
        {"ARG#1 ARG#2 på ARG#3", "a|b", "a b på ARG#3"},
        {"ARG#1 på ARG#2", "a|b|c|d", "a på b"},
        {"ARG#1 ARG#2 på ARG#3", "a||c", "a  på c"},
        {"ARG#1 på ARG#2", "ARG#2|x", "x på x"},
        {"arg#1, Arg#2 och ARG#1", "a|b", "a, b och a"},
        {"ARG#1 ARG#1", "|", " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LangFillArgs(QString::fromUtf8(c.text), QString::fromUtf8(c.args)),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.args;
    }
}

TEST(LangFillArgs, ArgumentsThatRefillThemselvesCannotGrowTheTextWithoutBound) {
    // A user name "ARG#2ARG#2" and a workstation "ARG#3ARG#3|ARG#4ARG#4|..."
    // double the text with every part; twenty more parts would take gigabytes.
    QStringList parts;
    // Part 1 is "ARG#2ARG#2", part 2 "ARG#3ARG#3" and so on, so each part doubles the placeholders
    // that the one before it left.
    for (int i = 2; i <= 16; ++i) parts << QStringLiteral("ARG#%1ARG#%1").arg(i);
    parts << QStringLiteral("end");
    const QString filled = LangFillArgs(QString::fromUtf8("ARG#1 på ARG#2"), parts.join(u'|'));
    EXPECT_LE(filled.size(), 32767);
    // The fill went on as far as it could: the parts that fit are in.
    EXPECT_FALSE(filled.contains(QStringLiteral("ARG#2"))) << filled.size();
    // Part 11 leaves 3,072 copies of the six characters ARG#12, which with " på " make 18,436
    // characters. Filling in part 12 completely would take 36,868, beyond the limit of 32,767.
    EXPECT_GT(filled.size(), 16384);

    // A text that reaches the limit exactly is still filled.
    const QString exact = LangFillArgs(QStringLiteral("ARG#1"), QString(32767, QLatin1Char('x')));
    EXPECT_EQ(exact.size(), 32767);
}

// A number without a text gives a message that names it, negative numbers included, so a gap shows
// up on screen and does not stop the caller.
TEST_F(TextsTest, BuiltInModeFillsArgumentsAndReportsMissingNumbers) {
    Texts texts(Folder());
    EXPECT_EQ(texts.LangGetString(12023, QStringLiteral("Kevra - Printerserver")),
              QStringLiteral("Vill du avsluta Kevra - Printerserver?"));
    EXPECT_EQ(texts.LangGetString(10081, QStringLiteral("1|0|6|1.00|SE|Default (Swedish)")),
              QStringLiteral("Version 1.0.6,  Zem Version 1.00,  SE,  Default (Swedish)"));
    EXPECT_EQ(texts.LangGetString(12073, QStringLiteral("ARG#1")), QStringLiteral("String missing:12073"));
    EXPECT_EQ(texts.LangGetString(-5, QString()), QStringLiteral("String missing:-5"));
}

TEST_F(TextsTest, WithoutLanguageFilesTheBuiltInTableIsUsedForGood) {
    Texts texts(Folder());
    // Asking for the name does not load anything: it is empty until the first text has been looked
    // up.
    EXPECT_EQ(texts.LangCurrentName(), QString());
    EXPECT_EQ(texts.LangGetString(9003, QString()), QStringLiteral("Kevra - Printerserver"));
    EXPECT_EQ(texts.giLangMode, 2);
    EXPECT_EQ(texts.LangCurrentName(), QStringLiteral("Default (Swedish)"));

    // A language file that appears later is not noticed.
    WriteLanguage(QStringLiteral("SE"), "9003\tOther title\n");
    EXPECT_EQ(texts.LangGetString(9003, QString()), QStringLiteral("Kevra - Printerserver"));
    EXPECT_EQ(texts.giLangMode, 2);
}

// Texts from the file are filled like built-in ones, and arg#1 in lower case works there too.
// gsLanguage is left as constructed, and the SE file is used.
TEST_F(TextsTest, LanguageFileReplacesTheBuiltInTable) {
    WriteLanguage(QStringLiteral("SE"), "9003\tPrint server\n12023\tQuit arg#1?\n");
    Texts texts(Folder());
    EXPECT_EQ(texts.LangGetString(9003, QString()), QStringLiteral("Print server"));
    EXPECT_EQ(texts.giLangMode, 1);
    EXPECT_EQ(texts.LangGetString(12023, QStringLiteral("it")), QStringLiteral("Quit it?"));
    // Not merged with the built-in table: what the file lacks is missing.
    EXPECT_EQ(texts.LangGetString(12051, QString()), QStringLiteral("String missing:12051"));
    EXPECT_EQ(texts.LangCurrentName(), QStringLiteral("Swedish"));
}

TEST_F(TextsTest, ConfiguredLanguageComesFirstThenSwedishFile) {
    WriteLanguage(QStringLiteral("SE"), "12113\tAvbryt (SE)\n");
    {
        // Without a DK file the texts come from the SE file, yet the name stays Danish, because it
        // follows gsLanguage and not the file that was read.
        Texts texts(Folder());
        texts.gsLanguage = QStringLiteral("DK");
        EXPECT_EQ(texts.LangGetString(12113, QString()), QStringLiteral("Avbryt (SE)"));
        EXPECT_EQ(texts.LangCurrentName(), QStringLiteral("Danish"));
    }
    WriteLanguage(QStringLiteral("DK"), "12113\tAnnuller\n");
    // A new object is needed, since the first one would have kept the SE file it had chosen.
    Texts texts(Folder());
    texts.gsLanguage = QStringLiteral("DK");
    EXPECT_EQ(texts.LangGetString(12113, QString()), QStringLiteral("Annuller"));
}

TEST_F(TextsTest, LanguageCodeCannotReachOutsideTheProgramFolder) {
    QTemporaryDir outer;
    // The folder KevraLangx lets the path prog/KevraLangx/../../stray.lng resolve. If the language
    // code were pasted into a file name unchecked, the stray file would really be found and the
    // test would fail.
    ASSERT_TRUE(QDir(outer.path()).mkpath(QStringLiteral("prog/KevraLangx")));
    QFile stray(QDir(outer.path()).filePath(QStringLiteral("stray.lng")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("9003\tStray\n");
    // Closing writes the buffered bytes out; with an empty stray file the test could pass for the
    // wrong reason.
    stray.close();

    Texts texts(QDir(outer.path()).filePath(QStringLiteral("prog")));
    texts.gsLanguage = QStringLiteral("x/../../stray");
    EXPECT_EQ(texts.LangGetString(9003, QString()), QStringLiteral("Kevra - Printerserver"));
    EXPECT_EQ(texts.giLangMode, 2);
}

TEST_F(TextsTest, ReadsTheLanguageFileFormat) {
    // A hex escape in a C++ literal takes in all hex digits that follow it, so the character right
    // after \xBF or \xA5 must not be one.
    WriteLanguage(QStringLiteral("SE"),
                  "\xEF\xBB\xBF# translator's note\r\n"
                  "12001\tRad ett\\nRad tv\xC3\xA5\\r\\tC:\\\\x \\q\r\n"
                  "\r\n"
                  "no number\there\n"
                  "12002 without a tab\n"
                  "12003\t\n"
                  "12004\tfirst\n"
                  "12004\tsecond");
    Texts texts(Folder());
    EXPECT_EQ(texts.LangGetString(12001, QString()),
              QString::fromUtf8("Rad ett\nRad två\r\tC:\\x \\q"));
    EXPECT_EQ(texts.LangGetString(12002, QString()), QStringLiteral("String missing:12002"));
    // A number followed by a tab and nothing else is a known, empty text, so no missing message
    // appears.
    EXPECT_EQ(texts.LangGetString(12003, QString()), QString());
    EXPECT_EQ(texts.LangGetString(12004, QString()), QStringLiteral("second"));
}

// A country outside the list, such as 49 or 0, gives the code XX, which in turn has the name
// Unknown. Codes are matched without regard to case, as dk and No show.
TEST(LanguageCodes, CountryCodesAndNames) {
    const std::pair<qint32, const char*> countries[] = {
        {44, "UK"}, {45, "DK"}, {46, "SE"}, {47, "NO"}, {358, "FI"}, {49, "XX"}, {0, "XX"}};
    for (const auto& [n, code] : countries) EXPECT_EQ(Texts::LangCountryToCode(n), QLatin1String(code)) << n;

    const std::pair<const char*, const char*> names[] = {
        {"UK", "English(UK)"}, {"dk", "Danish"}, {"No", "Norwegian"}, {"SE", "Swedish"},
        {"FI", "Finnish"},     {"XX", "Unknown"}, {"", "Unknown"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(Texts::LangCodeToName(QLatin1String(code)), QLatin1String(name)) << code;
}

}  // namespace
