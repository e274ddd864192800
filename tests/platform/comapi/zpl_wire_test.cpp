/*
 * Checks the comapi_wire helpers that turn field text, host status and directory listings into
 * wire form and back, and those that pick out a layout's body, field numbers and stored name.
 * Status and directory answers are built by one helper and read by its partner. Malformed input
 * must be refused, not guessed at.
 */
#include <gtest/gtest.h>

#include "platform/comapi/zpl_wire.h"

using namespace comapi_wire;

TEST(ZplWire, FieldHexLeavesNoCommandPrefixOrControlByteAndComesBack) {
    struct Case {
        std::string text;
        std::string hex;
    };
    // The length 7 keeps the NUL inside the third text; without it the string would end at b.
    // Bytes from 80 up pass unchanged, while the underscore, which opens an escape, becomes _5F.
    const Case cases[] = {
        {"plain 12 text", "plain 12 text"},
        {"^XZ~JR_", "_5EXZ_7EJR_5F"},
        {std::string("a\r\nb\0c\x7F", 7), "a_0D_0Ab_00c_7F"},
        {"R\xE4ksm\xF6rg\xE5s \x80\xFF", "R_E4ksm_F6rg_E5s _80_FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldHex(c.text), c.hex);
        EXPECT_EQ(FieldUnhex(c.hex), c.text);
    }
    for (const char* bad : {"_", "_4", "_G1", "ab_z9"}) EXPECT_FALSE(FieldUnhex(bad)) << bad;
}

TEST(ZplWire, HostStatusKeepsItsFlagsAndRefusesWhatDoesNotParse) {
    HostStatus status;
    status.paperOut = true;
    status.ribbonOut = true;
    status.paused = true;
    status.labelsRemaining = 7;
    const auto parsed = ParseHostStatus(HostStatusLines(status));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->paperOut && parsed->ribbonOut && parsed->paused);
    EXPECT_FALSE(parsed->headUp || parsed->overTemperature);
    EXPECT_EQ(parsed->labelsRemaining, 7);
    // A real printer's answer, with the two fields newer firmware adds.
    const auto head = ParseHostStatus({"030,0,0,0245,000,0,0,0,000,0,0,0",
                                       "001,0,1,0,1,2,6,0,00000000,1,000,0,0000", "1234,0"});
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->headUp);
    // In turn: a line too few, a first line of 11 fields instead of 12, a flag of 2, a letter
    // where a number belongs, and a first line without fields.
    const std::vector<std::string> broken[] = {
        {"030,0,0,0245,000,0,0,0,000,0,0,0", "001,0,1,0,1,2,6,0,00000000,1,000"},
        {"030,0,0,0245,000,0,0,0,000,0,0", "001,0,1,0,1,2,6,0,00000000,1,000", "1234,0"},
        {"030,2,0,0245,000,0,0,0,000,0,0,0", "001,0,1,0,1,2,6,0,00000000,1,000", "1234,0"},
        {"030,0,0,0245,000,0,0,0,000,0,0,0", "001,0,x,0,1,2,6,0,00000000,1,000", "1234,0"},
        {"garbled", "001,0,1,0,1,2,6,0,00000000,1,000", "1234,0"},
    };
    for (const auto& lines : broken) EXPECT_FALSE(ParseHostStatus(lines)) << lines[0];
}

TEST(ZplWire, OnlyAWholeFormatWithFieldsIsALayout) {
    EXPECT_EQ(FormatBody("\r\n^XA\r\n^FO10,10^FN1^FS\r\n^XZ\r\n"), std::string("\r\n^FO10,10^FN1^FS\r\n"));
    EXPECT_EQ(FormatBody("^XA^FO10,10^FH^FDR_E4k^FS^FN2^FS^XZ"), std::string("^FO10,10^FH^FDR_E4k^FS^FN2^FS"));
    // Refused are text lacking ^XA or ^XZ, a format with no ^FN, two formats in a row, ^DF and
    // ^XF, a ~ command and the control byte 01.
    for (const char* bad : {"", "TEXT 10,10,\"x\"", "^XA^FN1^FS", "^FN1^FS^XZ", "^XA^FO10,10^FDno fields^FS^XZ",
                            "^XA^FN1^FS^XZ^XA^FN2^FS^XZ", "^XA^DFR:X.ZPL^FS^FN1^FS^XZ", "^XA^XFR:X.ZPL^FN1^FS^XZ",
                            "^XA^FN1^FS~JR^XZ", "^XA^FN1\x01^FS^XZ"})
        EXPECT_FALSE(FormatBody(bad)) << bad;
    EXPECT_EQ(FormatFields("^FO1,1^FN3^FS^FO1,9^FN12^FS^FN3^FS^FNx^FS"), (std::set<int>{3, 12}));
    EXPECT_EQ(FormatName("C:\\Program\\7.lbl"), std::string("R:7.ZPL"));
    // Hyphen and underscore go, letters turn upper case and the name is cut to eight:
    // PALLSEDEL2024 gives PALLSEDE.
    EXPECT_EQ(FormatName("/opt/kevra/pall-sedel_2024.lbl"), std::string("R:PALLSEDE.ZPL"));
    EXPECT_FALSE(FormatName("/opt/kevra/.lbl"));
}

TEST(ZplWire, DirectoryListsNameAndSize) {
    const std::string answer = DirectoryAnswer({{"R:1.ZPL", 120}, {"R:22.ZPL", 7}});
    const auto entries = ParseDirectory(answer);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "R:22.ZPL");
    EXPECT_EQ(entries[1].size, 7);
    EXPECT_TRUE(ParseDirectory(DirectoryAnswer({})).empty());
}

TEST(ZplWire, NumbersAreWholeFields) {
    // 2147483648 is one above the int32 maximum, whereas the int32 minimum is still accepted.
    for (const char* bad : {"", "12a", " 1", "2147483648", "1.5"}) EXPECT_FALSE(ParseInt32(bad)) << bad;
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
}
