/*
 * Checks the conversion between Windows-1252 bytes and QString in both directions, including what
 * happens to characters the code page lacks.
 */
#include "core/cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
}

TEST(Cp1252, MapsTheSpecialRangeAndSwedishLetters) {
    EXPECT_EQ(FromCp1252(QByteArray("\x80\x9f", 2)), QString::fromUtf8("€Ÿ"));
    // The hex escapes end correctly because a space, v or r follows, none of them a hex digit.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Övrig trafik på färgband")),
              QByteArray("\xd6vrig trafik p\xe5 f\xe4rgband"));
    // The undefined bytes stand for the control characters of the same value.
    EXPECT_EQ(FromCp1252(QByteArray("\x81\x8d\x8f\x90\x9d", 5)),
              QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D));
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The emoji takes two UTF-16 units in a QString but must give a single question mark.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u0416b\U0001F600c")), QByteArray("a?b?c"));
}
