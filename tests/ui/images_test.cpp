#include "ui/images.h"

#include "core/texts.h"
#include "printers/slots.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

PrinterSlots swedishWords(const QString& folder) {
    Texts texts(folder);
    PrinterSlots words;
    words.SrvInitStatusTexts(texts);
    return words;
}

}  // namespace

// Other parts reach the pictures by position and by key, so the order is the
// contract: 9 printer types, then 6 statuses and 3 traffic states (small),
// 9 printer types and 3 service pictures (large).
TEST(ResourceImages, ListsHoldThePicturesInTheirOrderWithTheirKeys) {
    QTemporaryDir dir;
    const PrinterSlots words = swedishWords(dir.path());
    frmSrvResource res;
    res.Form_Load(words);
    ASSERT_EQ(res.imlPicture16.count(), 18);
    ASSERT_EQ(res.imlPicture32.count(), 12);

    const QStringList small{"PType1", "PType2", "PType3", "PType4", "PType5", "PType6", "PType7", "PType8", "PType9",
                            "Arbetar", "Klar", "Kontrollerar", "Konfigurerar", "Fel", "Passiv",
                            "Utskriftsjobb mottages...", "Övrig trafik", "Ingen trafik"};
    for (int p = 1; p <= 18; ++p) {
        EXPECT_EQ(res.imlPicture16.key(p), small[p - 1]) << p;
        EXPECT_EQ(res.imlPicture16.position(small[p - 1]), p) << p;
        EXPECT_EQ(res.imlPicture16.picture(p).size(), QSize(16, 16)) << p;
    }
    for (int p = 1; p <= 12; ++p) {
        EXPECT_EQ(res.imlPicture32.key(p), p <= 9 ? QStringLiteral("PType%1").arg(p) : QString()) << p;
        EXPECT_EQ(res.imlPicture32.picture(p).size(), QSize(32, 32)) << p;
    }
    // The pictures are the arrays' elements, not copies of one another.
    EXPECT_EQ(res.imlPicture16.picture(11).toImage(), res.picStatus16[1].toImage());
    EXPECT_NE(res.imlPicture16.picture(11).toImage(), res.imlPicture16.picture(14).toImage());
    EXPECT_EQ(res.imlPicture32.picture(QStringLiteral("PType3")).toImage(), res.picPrinter32[2].toImage());
    EXPECT_EQ(res.imlPicture32.picture(12).toImage(), res.picService32[2].toImage());
    EXPECT_TRUE(res.imlPicture16.picture(19).isNull());
    EXPECT_EQ(res.imlPicture16.position(QStringLiteral("PType10")), 0);

    // Loading again starts the lists afresh.
    res.Form_Load(words);
    EXPECT_EQ(res.imlPicture16.count(), 18);
}

// The status pictures follow the language: they are keyed by the words in
// use. Words that are not all different cannot all be keys: the first keeps
// it, and every picture keeps its position.
TEST(ResourceImages, StatusKeysAreTheWordsInUse) {
    QTemporaryDir dir;
    PrinterSlots words = swedishWords(dir.path());
    words.gvStatusReady = QStringLiteral("Ready");
    words.gvStatusError = QStringLiteral("Ready");
    words.gvTrafficNone = QString();
    frmSrvResource res;
    res.Form_Load(words);
    EXPECT_EQ(res.imlPicture16.count(), 18);
    EXPECT_EQ(res.imlPicture16.position(QStringLiteral("Ready")), 11);
    EXPECT_EQ(res.imlPicture16.position(QStringLiteral("Klar")), 0);
    EXPECT_EQ(res.imlPicture16.key(14), QString());
    EXPECT_EQ(res.imlPicture16.key(18), QString());
    EXPECT_EQ(res.imlPicture16.position(QString()), 0);
    EXPECT_FALSE(res.imlPicture16.picture(14).isNull());
}
