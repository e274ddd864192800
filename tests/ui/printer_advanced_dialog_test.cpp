/*
 * Drives the dialog that edits three printer settings kept in one text, "cutter;dispensing
 * feed;reverse feed". Open loads a text, catches the saved signal in written and shows the dialog
 * over a disabled owner window. The tests then act as a user and check the text handed back, the
 * owner's state and that the dialog deletes itself after closing.
 */
#include "ui/printer_advanced_dialog.h"

#include "dialog_fixture_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AdvancedDialogTest : public ::testing::Test {
protected:
    // The text is loaded before the dialog is shown. The dialog deletes itself once closed, so
    // callers hold the result in a QPointer, which turns null at that moment.
    PrinterAdvancedDialog* Open(const QString& text) {
        auto* dialog = new PrinterAdvancedDialog(*fx.core, &fx.owner);
        dialog->SrvPrinterAdvancedShow(text);
        QObject::connect(dialog, &PrinterAdvancedDialog::saved, [this](const QString& t) { written = t; });
        dialog->showOwned();
        return dialog;
    }

    DialogFixture fx;
    // Empty until a save happens, which tells "nothing was saved" apart from a saved empty text.
    std::optional<QString> written;
};

TEST_F(AdvancedDialogTest, ShowsTheFieldsOfTheTextAndWritesThemBack) {
    struct Case {
        const char* text;
        const char* cutter;
        const char* dispensing;
        const char* reverse;
        const char* saved;  // OK without changes
    };
    // Missing fields show 60 and 0 as the feeds. In ";80;10" the dropped separator leaves "80;10":
    // 80 is taken as the cutter and matches no entry, so Ja is shown, 10 becomes the dispensing
    // feed and the reverse feed falls back to 0. In "0;abc;7" the box shows abc as stored, but
    // saving replaces it with 60.
    const Case cases[] = {
        {"", "Nej", "60", "0", "0;60;0"},
        {"1;80;10", "Ja", "80", "10", "1;80;10"},
        {"1", "Ja", "60", "0", "1;60;0"},
        {"5;60;0", "Ja", "60", "0", "1;60;0"},  // no entry has 5: the first one
        {";80;10", "Ja", "10", "0", "1;10;0"},  // one leading separator is dropped first
        {"0;abc;7", "Nej", "abc", "7", "0;60;7"},
    };
    for (const Case& c : cases) {
        written.reset();
        QPointer<PrinterAdvancedDialog> dialog = Open(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog->cboCutterInstalled->currentText(), QLatin1String(c.cutter)) << c.text;
        EXPECT_EQ(dialog->txtDispensingFeed->text(), QLatin1String(c.dispensing)) << c.text;
        EXPECT_EQ(dialog->txtReverseFeed->text(), QLatin1String(c.reverse)) << c.text;
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
        EXPECT_EQ(written, QString::fromLatin1(c.saved)) << c.text;
        // Deletion comes later through the event loop, so it is waited for.
        EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
        EXPECT_TRUE(fx.owner.isEnabled());
    }
    // The busy pointer is shown around the save and taken away after it.
    EXPECT_EQ(fx.pointer.pointers.mid(0, 2), (QList<qint16>{MousePointer::Hourglass, MousePointer::Default}));
}

TEST_F(AdvancedDialogTest, EmptiedFeedsSaveTheirDefaults) {
    QPointer<PrinterAdvancedDialog> dialog = Open(QStringLiteral("1;80;10"));
    dialog->txtDispensingFeed->clear();
    dialog->txtReverseFeed->clear();
    // Index -1 leaves the list without a choice, which is saved as 0, the same as Nej.
    dialog->cboCutterInstalled->setCurrentIndex(-1);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(written, QStringLiteral("0;60;0"));
}

TEST_F(AdvancedDialogTest, CancelEscapeAndTheCloseBoxWriteNothing) {
    const std::vector<std::pair<const char*, std::function<void(PrinterAdvancedDialog*)>>> ways{
        {"Cancel", [](PrinterAdvancedDialog* d) { QTest::mouseClick(d->cmdCancel, Qt::LeftButton); }},
        {"Escape", [](PrinterAdvancedDialog* d) { QTest::keyClick(d->txtReverseFeed, Qt::Key_Escape); }},
        {"close box", [](PrinterAdvancedDialog* d) { d->close(); }},
    };
    for (const auto& [name, leave] : ways) {
        QPointer<PrinterAdvancedDialog> dialog = Open(QStringLiteral("1;80;10"));
        EXPECT_FALSE(fx.owner.isEnabled());
        // A changed value makes sure that leaving drops an edit rather than having nothing to
        // save.
        dialog->txtDispensingFeed->setText(QStringLiteral("5"));
        leave(dialog);
        EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); })) << name;
        EXPECT_FALSE(written.has_value()) << name;
        EXPECT_TRUE(fx.owner.isEnabled()) << name;
    }
}

TEST_F(AdvancedDialogTest, FeedBoxesTakeThreeDigits) {
    QPointer<PrinterAdvancedDialog> dialog = Open(QString());
    for (QLineEdit* box : {dialog->txtDispensingFeed, dialog->txtReverseFeed}) {
        box->clear();
        // The letter, point and hyphen are refused, which leaves four nines; the fourth is over
        // the limit, so 999 remains.
        QTest::keyClicks(box, QStringLiteral("9x.9-99"));
        EXPECT_EQ(box->text(), QStringLiteral("999"));
    }
    dialog->cmdCancel->click();
}

}  // namespace
