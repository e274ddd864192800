// The dialogs' controls as an operator meets them: the tab order, the text
// selected when a box is tabbed into, the longest entry each box takes, the
// controls that only show, and the picture that follows the printer type.
#include "dialog_fixture_support.h"
#include "printer_fakes_support.h"
#include "printers/slots.h"
#include "ui/about_dialog.h"
#include "ui/printer_advanced_dialog.h"
#include "ui/printer_dialog.h"
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

class DialogControlsTest : public ::testing::Test {
protected:
    DialogControlsTest() : records(printers) {
        printers.SrvInitStatusTexts(fx.core->texts);
        printers.MainInitPrinterArray();
    }

    PrinterDialog* NewPrinter() {
        return PrinterDialog::SrvPrinterNew({*fx.core, printers, list, records, api.source()}, &fx.owner);
    }
    SettingsDialog* Settings() {
        auto* d = new SettingsDialog(*fx.core, settings, &fx.owner);
        d->showOwned();
        return d;
    }
    PrinterAdvancedDialog* Advanced(QWidget* owner) {
        auto* d = new PrinterAdvancedDialog(*fx.core, owner);
        d->SrvPrinterAdvancedShow(QStringLiteral("0;60;0"));
        d->showOwned();
        return d;
    }

    // The controls Tab stops at, from first to last, as the chain runs.
    static QStringList TabStops(QWidget* first, QWidget* last) {
        QStringList chain;
        for (QWidget* w = first; chain.size() < 40; w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
            if (w == last) break;
        }
        return chain;
    }

    DialogFixture fx;
    PrinterSlots printers;
    FakeList list;
    FakeRecords records;
    SlowComApi api;
    NoSettings settings;
};

TEST_F(DialogControlsTest, TabOrders) {
    QPointer<SettingsDialog> adj = Settings();
    EXPECT_EQ(TabStops(adj->chkAutoStart, adj->cmdCancel).join(QLatin1Char(' ')),
              QStringLiteral("chkAutoStart chkAutoStartService chkStartMinimized chkSilentMode chkUseLog "
                             "chkUseTrafficLog chkQuitQuestion txtServerPort cmdOK cmdCancel"));
    adj->cmdCancel->click();

    QPointer<PrinterDialog> printer = NewPrinter();
    ASSERT_TRUE(printer);
    QPointer<PrinterAdvancedDialog> advanced = Advanced(printer);
    EXPECT_EQ(TabStops(advanced->cboCutterInstalled, advanced->cmdCancel).join(QLatin1Char(' ')),
              QStringLiteral("cboCutterInstalled txtDispensingFeed txtReverseFeed cmdOK cmdCancel"));
    advanced->cmdCancel->click();
    printer->cmdCancel->click();
}

// A box reached with Tab has its whole text selected, so typing replaces it;
// each box takes its longest entry whole and no character more.
TEST_F(DialogControlsTest, BoxesSelectAllOnFocusAndTakeTheirLongestEntry) {
    // A dialog's boxes are tried while it is the one in front: an open
    // advanced dialog holds the printer dialog disabled.
    const auto check = [](QLineEdit* box, int longest, QChar typed) {
        const std::string name = box->objectName().toStdString();
        ASSERT_TRUE(box->isEnabled()) << name;
        for (const int length : {longest - 1, longest, longest + 1}) {
            box->clear();
            QTest::keyClicks(box, QString(length, typed));
            EXPECT_EQ(box->text(), QString(std::min(length, longest), typed)) << name << " " << length;
        }
        box->setText(QStringLiteral("12"));
        box->deselect();
        // The focus arriving in a way the line box itself would not select
        // for (Tab it does): the dialog's own select-all is what shows.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(box, &focusIn);
        QApplication::processEvents();
        EXPECT_EQ(box->selectedText(), QStringLiteral("12")) << name;
    };
    QPointer<PrinterDialog> printer = NewPrinter();
    ASSERT_TRUE(printer);
    // Becoming active closes the port box again: first active, then opened.
    printer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(printer.data()));
    ClickBox(printer->optConnection[1]);
    QTest::mouseDClick(printer->lblNetPort, Qt::LeftButton);
    // Each with a character its key filter lets in.
    check(printer->txtPrinterName, 25, QLatin1Char('a'));
    check(printer->txtNetIP, 15, QLatin1Char('1'));
    check(printer->txtNetPort, 5, QLatin1Char('9'));
    QPointer<PrinterAdvancedDialog> advanced = Advanced(printer);
    check(advanced->txtDispensingFeed, 3, QLatin1Char('9'));
    check(advanced->txtReverseFeed, 3, QLatin1Char('9'));
    advanced->cmdCancel->click();
    printer->cmdCancel->click();
    QPointer<SettingsDialog> adj = Settings();
    check(adj->txtServerPort, 5, QLatin1Char('9'));
    adj->cmdCancel->click();
}

// Controls that only show: the start at log-in (read from the desktop), the
// About box's notice, and the network port until its label is double-clicked.
TEST_F(DialogControlsTest, ControlsThatOnlyShow) {
    fx.core->g.gbAutoStartLogon = 1;
    QPointer<SettingsDialog> adj = Settings();
    EXPECT_TRUE(adj->chkAutoStart->isChecked());
    EXPECT_FALSE(adj->chkAutoStart->isEnabled());
    QTest::mouseClick(adj->chkAutoStart, Qt::LeftButton);
    EXPECT_TRUE(adj->chkAutoStart->isChecked());
    adj->cmdCancel->click();

    QPointer<AboutDialog> about = new AboutDialog(*fx.core);
    about->show();
    EXPECT_TRUE(about->Text1->isReadOnly());
    const QString notice = about->Text1->toPlainText();
    QTest::keyClicks(about->Text1, QStringLiteral("x"));
    EXPECT_EQ(about->Text1->toPlainText(), notice);
    about->close();

    QPointer<PrinterDialog> printer = NewPrinter();
    ASSERT_TRUE(printer);
    ClickBox(printer->optConnection[1]);
    EXPECT_FALSE(printer->txtNetPort->isEnabled());
    QTest::keyClicks(printer->txtNetPort, QStringLiteral("9"));
    EXPECT_EQ(printer->txtNetPort->text(), QStringLiteral("23"));
    printer->cmdCancel->click();
}

// The picture beside the type list is the type's own, chosen with the keys.
TEST_F(DialogControlsTest, ThePictureFollowsThePrinterType) {
    QPointer<PrinterDialog> printer = NewPrinter();
    ASSERT_TRUE(printer);
    const auto shown = [&] { return printer->picPrinterType->pixmap().toImage(); };
    const auto picture = [&](qint32 type) { return records.images.imlPicture32.picture(type).toImage(); };
    ASSERT_EQ(printer->cboPrinterType->currentData().toInt(), 1);
    EXPECT_EQ(shown(), picture(1));
    EXPECT_NE(picture(1), picture(2));
    printer->cboPrinterType->setFocus();
    for (const auto& [key, type] : {std::pair{Qt::Key_Up, 2}, std::pair{Qt::Key_Down, 1}}) {
        QTest::keyClick(printer->cboPrinterType, key);
        ASSERT_EQ(printer->cboPrinterType->currentData().toInt(), type);
        EXPECT_EQ(shown(), picture(type)) << type;
    }
    printer->cmdCancel->click();
}

}  // namespace
