/*
 * Checks the text layer of a line-based wire format: escaping must bring back the exact bytes yet
 * leave no control bytes on the line, and malformed escapes, numbers and word lists must be
 * refused whole.
 */
#include <gtest/gtest.h>

#include "platform/comapi/wire_text.h"

using namespace comapi_wire;

TEST(WireText, EscapedTextSurvivesAndCarriesNoLineEndOrFlowControl) {
    // The length 7 keeps the embedded NUL and also takes in the literal's closing NUL; built from
    // a plain pointer, the string would end after b.
    const std::string texts[] = {
        "", "plain text", "100%", std::string("a\r\nb\0c", 7), "\x11\x13\x7F",
        "R\xE4ksm\xF6rg\xE5s \x80", "%41 stays %41"};
    for (const std::string& text : texts) {
        const std::string escaped = EscapeText(text);
        for (char c : escaped) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << int(b);
        }
        EXPECT_EQ(UnescapeText(escaped), text);
    }
}

TEST(WireText, BrokenEscapesAndNumbersAreRefused) {
    for (const char* bad : {"%", "%4", "%G1", "ab%z9"}) EXPECT_FALSE(UnescapeText(bad)) << bad;
    for (const char* bad : {"", "12a", " 1", "2147483648", "1.5"})
        EXPECT_FALSE(ParseInt32(bad)) << bad;
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
}

TEST(WireText, SplitWordsLeavesTheRestAsTheTextField) {
    const auto split = SplitWords("SERVICE 100 127.0.0.2 and more", 2);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->words[1], "100");
    EXPECT_EQ(split->rest, "127.0.0.2 and more");
    const auto empty = SplitWords("SERVICE 3196 ", 2);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rest, "");
    EXPECT_FALSE(SplitWords("SETPARAM 46", 3));
    // Two spaces in a row enclose an empty word, which is refused, not skipped.
    EXPECT_FALSE(SplitWords("SETPARAM  46 1", 3));
}
