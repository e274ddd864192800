/*
 * Opens the printer settings dialog over a fake printer list, record store and printer library,
 * drives it with clicks and keys, and checks what reaches the widgets, printer slots, log, message
 * boxes and store. The fixture holds the shared state: New() opens the dialog for a new printer
 * and Edit(n) for a stored one, both over the same objects, so what a test puts there before
 * opening decides what the dialog loads. Dialogs are held in QPointer because closing them ends in
 * deletion, which tests await with WaitFor. The last two tests hold the fake library inside its
 * open call and send input from a timer while the first click has not yet returned.
 */
#include "ui/printer_dialog.h"

#include "core/error.h"
#include "core/report_list.h"
#include "dialog_fixture_support.h"
#include "printer_fakes_support.h"
#include "printers/printer_list_port.h"
#include "printers/slots.h"
#include "ui/printer_advanced_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class PrinterDialogTest : public ::testing::Test {
protected:
    PrinterDialogTest() : records(printers) {
        printers.SrvInitStatusTexts(fx.core->texts);
        printers.MainInitPrinterArray();
    }

    // Built anew on each call but over the same fixture members, so a second dialog in one test
    // sees the records, statuses and calls the first one left behind.
    PrinterDialogDeps Deps() { return {*fx.core, printers, list, records, api.source()}; }
    PrinterDialog* New() { return PrinterDialog::SrvPrinterNew(Deps(), &fx.owner); }
    PrinterDialog* Edit(qint32 n) { return PrinterDialog::SrvPrinterEdit(Deps(), &fx.owner, n); }

    // A printer in slot n with a stored row and a status of its own.
    void AddPrinter(qint32 n, qint32 status, const QString& text, PrinterRecordFields record = NetworkRecord()) {
        PrinterSlot& slot = printers.gPrinterSlot[size_t(n)];
        slot.Id = n;
        slot.InUse = true;
        printers.SrvPrinterSetStatus(slot, status, text);
        records.records.insert(n, record);
    }

    // A text that is not in the list gives index -1, which clears the selection instead of keeping
    // the earlier one.
    void Choose(QComboBox* list, const QString& text) { list->setCurrentIndex(list->findText(text)); }
    // Sends real key events, so character filters and length limits apply as they do for an
    // operator; setText would not go through the keyboard path.
    void Type(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }

    DialogFixture fx;
    // Must stay declared before records, which the constructor builds from it; members are
    // initialised in declaration order.
    PrinterSlots printers;
    FakeList list;
    FakeRecords records;
    SlowComApi api;
};

TEST_F(PrinterDialogTest, NewOpensWithTheLoadValuesAndTheOwnerDisabled) {
    QPointer<PrinterDialog> d = New();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), fx.core->g.gsAppTitle + QStringLiteral(" - ") + fx.Text(12132) + QLatin1Char(' ') +
                                    fx.Text(12076));
    EXPECT_EQ(d->mode, QStringLiteral("1"));
    EXPECT_EQ(d->glEditPrinterSlot, -1);
    EXPECT_FALSE(fx.owner.isEnabled());
    EXPECT_EQ(d->cboPrinterType->currentText(), QStringLiteral("MP 104"));  // Id 1, not the first entry
    // Selecting the type on load also asks for that type's picture, by type id rather than by list
    // position.
    EXPECT_EQ(records.pictures.last(), 1);
    EXPECT_TRUE(d->optConnection[0]->isChecked());
    EXPECT_EQ(d->cboCOMPort->currentText(), QStringLiteral("COM1:"));
    EXPECT_EQ(d->cboCOMRate->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(d->cboAdjStrobe->currentText(), QStringLiteral("5"));
    EXPECT_EQ(d->cboAdjSpeed->currentText(), QStringLiteral("3"));
    EXPECT_EQ(d->txtNetPort->text(), QStringLiteral("23"));
    // The serial option is the one chosen on load, so the network controls start disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{d->txtNetIP, d->txtNetPort, d->chkNetConnectOnly, d->lblNetPort})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(d->optConnection[1]->text(), fx.Text(12118));
    EXPECT_EQ(d->cmdOK->text(), fx.Text(12129));
    EXPECT_EQ(d->cmdAdvanced->text(), QStringLiteral("Avancerat"));
    // The tab order from the name box down to Cancel, over the enabled controls.
    QStringList chain;
    // The focus chain is a ring, so the walk needs the limit of 20 names to end if Cancel is never
    // met; the expected order has 19. Only the focus policy is tested, and that does not depend on
    // the enabled state, so txtNetIP and its neighbours are listed although they are disabled
    // here.
    for (QWidget* w = d->txtPrinterName; chain.size() < 20; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
        if (w == d->cmdCancel) break;
    }
    EXPECT_EQ(chain.join(QLatin1Char(' ')),
              QStringLiteral("txtPrinterName cboPrinterType optConnection_0 cboCOMPort cboCOMRate optConnection_1 "
                             "txtNetIP txtNetPort chkNetConnectOnly cboAdjStrobe cboAdjSpeed chkPassive cmdAdvanced "
                             "cmdTestPrint cmdClearMem cmdCalibrate cmdOK cmdConfig cmdCancel"));
    d->cmdCancel->click();
    EXPECT_TRUE(fx.owner.isEnabled());
}

TEST_F(PrinterDialogTest, NewWithEverySlotTakenOnlySaysSo) {
    // Five used slots, 1 to 5, leave no room for another printer.
    for (qint32 n = 1; n <= 5; ++n) AddPrinter(n, PrinterStatus::Ready, fx.Text(12051));
    // No dialog exists to enable the owner again later, so the owner must still be enabled when
    // this returns null.
    EXPECT_EQ(New(), nullptr);
    ASSERT_EQ(fx.box.texts(), QStringList{fx.Text(12028)});
    EXPECT_EQ(fx.box.shown.front().icon, MsgIcon::Information);
    EXPECT_TRUE(fx.owner.isEnabled());
}

TEST_F(PrinterDialogTest, ATypeListThatFailsPartWayKeepsItsRowsAndIsLogged) {
    records.typesFail = true;
    QPointer<PrinterDialog> d = New();
    // The two rows read before the error stay in the list, and the dialog opens all the same.
    EXPECT_EQ(d->cboPrinterType->count(), 2);
    EXPECT_TRUE(fx.LogEntries().contains(QStringLiteral("SrvPrinterFillPrinterType failed. Error: 3021 No current record.")));
    d->cmdCancel->click();

    // An empty table selects nothing; saving then stores nothing as the type.
    records.typesFail = false;
    records.types.clear();
    d = New();
    // With no types there is no row to select, and the save passes that on as an empty optional
    // rather than as some type id.
    EXPECT_EQ(d->cboPrinterType->currentIndex(), -1);
    Type(d->txtPrinterName, QStringLiteral("Ny"));
    d->cmdOK->click();
    ASSERT_EQ(records.saved.size(), 1u);
    EXPECT_FALSE(records.saved[0].cboPrinterType.has_value());
}

TEST_F(PrinterDialogTest, ChangeShowsTheRecordAndCancelRestoresTheEarlierStatus) {
    AddPrinter(2, PrinterStatus::Error, QStringLiteral("Papper slut "));
    QPointer<PrinterDialog> d = Edit(2);
    ASSERT_TRUE(d);
    PrinterSlot& slot = printers.gPrinterSlot[2];
    // Opening for change marks the slot as being configured and reports it to the list once. The
    // earlier status and text have to be kept by then, since Cancel puts them back.
    EXPECT_EQ(slot.Status, PrinterStatus::Configuring);
    EXPECT_EQ(slot.StatusText, fx.Text(12074));
    EXPECT_EQ(list.statuses, QStringList{QStringLiteral("2 %1 %2").arg(printers.gvStatusConfiguring, fx.Text(12074))});
    EXPECT_EQ(d->windowTitle().right(fx.Text(12075).size() + 1), QLatin1Char(' ') + fx.Text(12075));
    EXPECT_EQ(d->mode, QStringLiteral("2"));
    EXPECT_EQ(d->txtPrinterName->text(), QStringLiteral("Lager"));
    EXPECT_EQ(d->cboPrinterType->currentText(), QStringLiteral("Etikett 104"));
    EXPECT_TRUE(d->optConnection[1]->isChecked());
    EXPECT_EQ(d->cboCOMPort->currentText(), QStringLiteral("COM3:"));
    EXPECT_EQ(d->cboCOMRate->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(d->txtNetIP->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(d->txtNetIPUserData, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(d->txtNetPort->text(), QStringLiteral("9100"));
    EXPECT_TRUE(d->chkNetConnectOnly->isChecked());
    EXPECT_EQ(d->cboAdjStrobe->currentText(), QStringLiteral("8"));
    EXPECT_EQ(d->cboAdjSpeed->currentText(), QStringLiteral("1"));
    // The advanced settings travel as one text of three parts separated by semicolons; the dialog
    // only carries it until the save.
    EXPECT_EQ(d->cmdAdvancedUserData, QStringLiteral("1;80;0"));

    // The key goes to a combo box, not to the dialog itself, so this also shows that Escape
    // cancels from inside a child control.
    QTest::keyClick(d->cboAdjSpeed, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
    EXPECT_EQ(slot.Status, PrinterStatus::Error);
    EXPECT_EQ(slot.StatusText, QStringLiteral("Papper slut "));
    // The slot gets its text back with the trailing space, while the entry in the list has it
    // without.
    EXPECT_EQ(list.statuses.last(), QStringLiteral("2 %1 Papper slut").arg(printers.gvStatusError));
    EXPECT_TRUE(fx.owner.isEnabled());
    // Cancel restores the status but writes nothing to the store.
    EXPECT_TRUE(records.calls.isEmpty());
}

TEST_F(PrinterDialogTest, AFailureOfTheCloseBoxsCancelIsLoggedAndTheDialogClosesAnyway) {
    AddPrinter(2, PrinterStatus::Ready, fx.Text(12051));
    QPointer<PrinterDialog> d = Edit(2);
    // Set only after the dialog is open, because opening reports a status to the list too and
    // would otherwise meet the failure first.
    list.fails = true;
    // Closing the window runs the cancel step, which now fails while reporting the restored
    // status. The error must not stop the close, or the owner would stay disabled behind a dialog
    // that cannot be left.
    d->close();
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
    EXPECT_TRUE(fx.owner.isEnabled());
    EXPECT_TRUE(fx.LogEntries().contains(
        QStringLiteral("frmSrvPrinter  - Form_QueryUnload - ERROR 0, 0, Index out of bounds")));
}

TEST_F(PrinterDialogTest, ChangeOpensNothingForAPrinterThatIsBusyOrUnknown) {
    AddPrinter(1, PrinterStatus::Working, fx.Text(12077));
    AddPrinter(2, PrinterStatus::Checking, fx.Text(12050));
    printers.gPrinterSlot[3].InUse = true;  // in use, but without a row
    // Slots 1 and 2 are busy, 3 has no stored row, 4 is not in use and -1 is no slot number. Each
    // is refused without a message and before any status is touched, so a running job keeps its
    // own status.
    for (qint32 n : {1, 2, 3, 4, -1}) {
        EXPECT_EQ(Edit(n), nullptr) << n;
    }
    EXPECT_EQ(printers.gPrinterSlot[1].Status, PrinterStatus::Working);
    EXPECT_EQ(printers.gPrinterSlot[2].Status, PrinterStatus::Checking);
    EXPECT_TRUE(list.statuses.isEmpty());
    EXPECT_TRUE(fx.owner.isEnabled());
    EXPECT_TRUE(fx.box.shown.isEmpty());
}

// Each case alters one part of a valid network record before the dialog opens, then checks which
// controls took the stored value, which were emptied and which kept what they had on load.
TEST_F(PrinterDialogTest, StoredValuesOutsideTheListsLeaveTheLoadValues) {
    struct Case {
        const char* name;
        std::function<void(PrinterRecordFields&)> change;
        std::function<void(PrinterDialog*)> check;
    };
    const Case cases[] = {
        {"port and rate match no entry",
         [](PrinterRecordFields& r) { r.Connection1 = QStringLiteral("COM7:#19200"); },
         [](PrinterDialog* d) {
             // The stored text is split at the # into port COM7: and rate 19200. Neither is in its
             // list, so both selections are cleared; they do not fall back to COM1: and 9600.
             EXPECT_EQ(d->cboCOMPort->currentIndex(), -1);
             EXPECT_EQ(d->cboCOMRate->currentIndex(), -1);
         }},
        {"darkness and speed outside the lists",
         [](PrinterRecordFields& r) {
             r.Strobe = 42;
             r.Speed = QVariant();
         },
         [](PrinterDialog* d) {
             // A number outside the list and a null value end the same way: the selection made on
             // load stays.
             EXPECT_EQ(d->cboAdjStrobe->currentText(), QStringLiteral("5"));
             EXPECT_EQ(d->cboAdjSpeed->currentText(), QStringLiteral("3"));
         }},
        {"no network connection stored",
         [](PrinterRecordFields& r) { r.Connection2 = QVariant(); },
         [](PrinterDialog* d) {
             // A missing network connection empties both boxes, so the port does not keep its load
             // value of 23.
             EXPECT_EQ(d->txtNetIP->text(), QString());
             EXPECT_EQ(d->txtNetPort->text(), QString());
         }},
        {"a connection choice other than 1 or 2 ends the fill there",
         [](PrinterRecordFields& r) { r.ConnectionUsed = 5; },
         [](PrinterDialog* d) {
             // The name is filled before the connection choice is looked at. The value 5 stops the
             // fill there, so the darkness stays at 5 instead of the record's 8 and the advanced
             // text stays empty.
             EXPECT_EQ(d->txtPrinterName->text(), QStringLiteral("Lager"));
             EXPECT_TRUE(d->optConnection[0]->isChecked());
             EXPECT_EQ(d->cboAdjStrobe->currentText(), QStringLiteral("5"));
             EXPECT_EQ(d->cmdAdvancedUserData, QString());
         }},
        {"a type without a configuration keeps the connection's load values",
         [](PrinterRecordFields& r) { r.PrinterTypeId = 12; },
         [](PrinterDialog* d) {
             // Type 12 is not in the list, so nothing is selected and the connection part is
             // passed over. The fill still goes on after it: the darkness becomes the record's 8.
             EXPECT_EQ(d->cboPrinterType->currentIndex(), -1);
             EXPECT_TRUE(d->optConnection[0]->isChecked());
             EXPECT_EQ(d->txtNetIP->text(), QString());
             EXPECT_EQ(d->txtNetPort->text(), QStringLiteral("23"));
             EXPECT_FALSE(d->chkNetConnectOnly->isChecked());
             EXPECT_EQ(d->cboAdjStrobe->currentText(), QStringLiteral("8"));
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one case's change does not carry over into the next.
        PrinterRecordFields record = NetworkRecord();
        c.change(record);
        AddPrinter(1, PrinterStatus::Ready, fx.Text(12051), record);
        QPointer<PrinterDialog> d = Edit(1);
        ASSERT_TRUE(d) << c.name;
        SCOPED_TRACE(c.name);
        c.check(d);
        d->cmdCancel->click();
    }
}

TEST_F(PrinterDialogTest, OkChecksTheNameThenTheAddressThenThePort) {
    QPointer<PrinterDialog> d = New();
    ClickBox(d->optConnection[1]);
    ASSERT_TRUE(d->optConnection[1]->isChecked());
    // The port is emptied beforehand so that all three checks have something to find; each OK
    // below stops at the first fault and shows just that message.
    d->txtNetPort->clear();
    // A name of spaces alone counts as missing.
    Type(d->txtPrinterName, QStringLiteral("   "));
    d->cmdOK->click();  // both the name and the address are missing: the name is told first
    Type(d->txtPrinterName, QStringLiteral("Kyl"));
    d->cmdOK->click();
    Type(d->txtNetIP, QStringLiteral("10.0.0.9"));
    d->cmdOK->click();
    EXPECT_EQ(fx.box.texts(), (QStringList{fx.Text(12025), fx.Text(12026), fx.Text(12027)}));
    // The third refusal also puts the default port back, which is why the next OK goes through
    // with no further typing.
    EXPECT_EQ(d->txtNetPort->text(), QStringLiteral("23"));
    EXPECT_TRUE(records.saved.empty());
    d->cmdOK->click();
    ASSERT_EQ(records.saved.size(), 1u);
    EXPECT_EQ(records.saved[0].txtNetPort, QStringLiteral("23"));
    EXPECT_EQ(records.saved[0].txtNetIP, QStringLiteral("10.0.0.9"));
    // The new printer takes the first free slot, 1. It is stored first and checked afterwards.
    EXPECT_EQ(records.calls, (QStringList{QStringLiteral("add 1"), QStringLiteral("check 1")}));
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
    EXPECT_TRUE(fx.owner.isEnabled());
}

TEST_F(PrinterDialogTest, ASecondOkWhileTheSaveRunsDoesNothing) {
    QPointer<PrinterDialog> d = New();
    Type(d->txtPrinterName, QStringLiteral("Kyl"));
    ClickBox(d->chkPassive);
    // The busy indication yields, so a click can arrive inside the save.
    records.onSave = [&] {
        records.onSave = nullptr;
        d->cmdOK->click();
        d->cmdCancel->click();
    };
    d->cmdOK->click();
    // One add shows that neither the nested OK nor the nested Cancel was acted on. With the
    // passive box ticked, the step after the save is "passive" instead of "check".
    EXPECT_EQ(records.calls, (QStringList{QStringLiteral("add 1"), QStringLiteral("passive 1")}));
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
}

TEST_F(PrinterDialogTest, AFailedSaveIsReportedAndKeepsTheDialogOpen) {
    records.saveFails = true;
    QPointer<PrinterDialog> d = New();
    Type(d->txtPrinterName, QStringLiteral("Kyl"));
    d->cmdOK->click();
    const QString line = QStringLiteral("SrvPrinterSaveDialog failed. Error: 3022 Duplicate key.");
    EXPECT_TRUE(fx.LogEntries().contains(line));
    // The same line goes to the log and to the operator.
    EXPECT_EQ(fx.box.texts(), QStringList{line});
    // Carries out pending deletions now. Without this, a dialog wrongly scheduled for deletion
    // would still be there and the next check would pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(d.isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(fx.owner.isEnabled());
    d->cmdCancel->click();
}

TEST_F(PrinterDialogTest, TheNetworkControlsFollowTheOptionAndThePortLabel) {
    QPointer<PrinterDialog> d = New();
    QTest::mouseDClick(d->lblNetPort, Qt::LeftButton);  // disabled with the serial option
    EXPECT_FALSE(d->txtNetPort->isEnabled());
    ClickBox(d->optConnection[1]);
    EXPECT_TRUE(d->txtNetIP->isEnabled());
    EXPECT_TRUE(d->chkNetConnectOnly->isEnabled());
    // Choosing the network option opens the address but not the port; the port takes a double
    // click on its label as well.
    EXPECT_FALSE(d->txtNetPort->isEnabled());
    // The serial boxes stay enabled under the network option; only the network controls follow the
    // choice.
    EXPECT_TRUE(d->cboCOMPort->isEnabled());
    QTest::mouseDClick(d->lblNetPort, Qt::LeftButton);
    EXPECT_TRUE(d->txtNetPort->isEnabled());
    // The letter and the comma are dropped and the points kept, which leaves 10.00.12345678.
    Type(d->txtNetIP, QStringLiteral("10a.0,0.12345678"));
    EXPECT_EQ(d->txtNetIP->text(), QStringLiteral("10.00.12345678"));
    // The port takes digits only, so the point goes too: 9100123 remains and is cut after five
    // digits to 91001.
    Type(d->txtNetPort, QStringLiteral("9.1x00123"));
    EXPECT_EQ(d->txtNetPort->text(), QStringLiteral("91001"));
    ClickBox(d->optConnection[0]);
    EXPECT_FALSE(d->txtNetIP->isEnabled());
    // Going back to serial also locks a port that the double click had opened.
    EXPECT_FALSE(d->txtNetPort->isEnabled());
    Type(d->txtPrinterName, QStringLiteral("Ett namn som aldrig tar slut i rutan"));
    // The typed name has 36 characters; the box stops at 25.
    EXPECT_EQ(d->txtPrinterName->text().size(), 25);
    d->cmdCancel->click();
}

TEST_F(PrinterDialogTest, TheAdvancedTextMakesTheRoundTripToTheSave) {
    AddPrinter(3, PrinterStatus::Ready, fx.Text(12051));
    QPointer<PrinterDialog> d = Edit(3);
    d->cmdAdvanced->click();
    auto* advanced = d->findChild<PrinterAdvancedDialog*>();
    EXPECT_EQ(advanced, nullptr);  // a window of its own, not a child
    QPointer<PrinterAdvancedDialog> a = VisibleDialog<PrinterAdvancedDialog>();
    ASSERT_TRUE(a);
    // The click returns while the advanced window is open, and the printer dialog is disabled
    // meanwhile so that only one of the two takes input.
    EXPECT_FALSE(d->isEnabled());
    EXPECT_EQ(a->txtDispensingFeed->text(), QStringLiteral("80"));
    Type(a->txtReverseFeed, QStringLiteral("15"));
    a->cboCutterInstalled->setCurrentIndex(1);
    a->cmdOK->click();
    EXPECT_TRUE(WaitFor([&] { return a.isNull(); }));
    EXPECT_TRUE(d->isEnabled());
    // The stored 1;80;0 becomes 0;80;15: the second cutter entry gives 0 in the first part, the
    // untouched feed stays 80 and the reverse feed is last. Closing the advanced window changes
    // only this text; the store sees it at OK.
    EXPECT_EQ(d->cmdAdvancedUserData, QStringLiteral("0;80;15"));
    d->cmdOK->click();
    ASSERT_EQ(records.saved.size(), 1u);
    EXPECT_EQ(records.saved[0].cmdAdvancedUserData, QStringLiteral("0;80;15"));
    EXPECT_EQ(records.calls, (QStringList{QStringLiteral("update 3"), QStringLiteral("check 3")}));
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
}

TEST_F(PrinterDialogTest, PrinterJobsRunOnTheEnteredConnectionOffTheWindowThread) {
    struct Case {
        const char* name;
        std::function<void(PrinterDialog*)> enter;
        // A pointer to member, because the table is built before any dialog exists; it is applied
        // to each case's own dialog below.
        QPushButton* PrinterDialog::*button;
        QString open;
    };
    const Case cases[] = {
        {"serial test label",
         [this](PrinterDialog* d) {
             // The open call must carry what is on screen, not a stored record: COM2: as the port,
             // and the rate 57600 at the head of the settings text.
             Choose(d->cboCOMPort, QStringLiteral("COM2:"));
             Choose(d->cboCOMRate, QStringLiteral("57600"));
         },
         &PrinterDialog::cmdTestPrint, QStringLiteral("Open(\"COM2:\", \"57600,n,8,1,x\", \"m\")")},
        {"network calibration",
         [this](PrinterDialog* d) {
             ClickBox(d->optConnection[1]);
             Type(d->txtNetIP, QStringLiteral("10.1.1.4"));
             d->txtNetPort->setText(QStringLiteral(" 9100 "));
         },
         &PrinterDialog::cmdCalibrate, QStringLiteral("Open(\"NETBOX:10.1.1.4#9100\", \"\", \"m\")")},
    };
    for (const Case& c : cases) {
        QPointer<PrinterDialog> d = New();
        c.enter(d);
        // The fake keeps its calls across the cases, so only those after this point belong to the
        // current one.
        const int before = api.calls().size();
        (d->*c.button)->click();
        const QStringList calls = api.calls().mid(before);
        ASSERT_FALSE(calls.isEmpty()) << c.name;
        EXPECT_EQ(calls.first(), c.open) << c.name;
        // Library calls can block for long, so none may run on the test's own thread, which is
        // also the window's thread.
        for (std::thread::id id : api.threads()) EXPECT_NE(id, std::this_thread::get_id()) << c.name;
        EXPECT_TRUE(fx.box.shown.isEmpty()) << c.name;
        EXPECT_TRUE(d->isVisible());
        d->cmdCancel->click();
    }
}

TEST_F(PrinterDialogTest, AFailedJobShowsItsReasonAndAnUnknownTypeDoesNothing) {
    QPointer<PrinterDialog> d = New();
    // Makes the library's open call fail. The message then starts with the general text, followed
    // by a space and the reason, and ends with a carriage return.
    api.openResult = -2;
    d->cmdClearMem->click();
    ASSERT_EQ(fx.box.shown.size(), 1);
    EXPECT_TRUE(fx.box.shown[0].text.startsWith(fx.Text(12024) + QLatin1Char(' ')));
    EXPECT_TRUE(fx.box.shown[0].text.endsWith(QLatin1Char('\r')));
    EXPECT_EQ(fx.box.shown[0].icon, MsgIcon::Exclamation);
    d->cmdCancel->click();

    // With only type 12 in the table the dialog selects a type that the job buttons do not know.
    // They must return before reaching the library and without a message, so both counts stay as
    // they were.
    records.types = {{12, QStringLiteral("Okänd")}};
    d = New();
    const int before = api.calls().size();
    for (QPushButton* b : {d->cmdTestPrint, d->cmdClearMem, d->cmdCalibrate, d->cmdConfig}) b->click();
    EXPECT_EQ(api.calls().size(), before);
    EXPECT_EQ(fx.box.shown.size(), 1);
    d->cmdCancel->click();
}

TEST_F(PrinterDialogTest, ConfigureKeepsTheWindowAliveAndTakesNoSecondCommand) {
    fx.core->registry.RegWriteValue(RegRoot::HKEY_LOCAL_MACHINE, kRegKeyServer, kServiceAccessCodeValue, REG_DWORD,
                                    QStringLiteral("1234"));
    AddPrinter(1, PrinterStatus::Ready, fx.Text(12051));
    // The default record uses the network; 1 switches this printer to its serial connection.
    records.records[1].ConnectionUsed = 1;
    QPointer<PrinterDialog> d = Edit(1);
    // Keeps the library inside its open call until the timer below lets go, so the input lands in
    // the middle of the job.
    api.holdOpen = true;
    bool timerRan = false, stillOpen = false, stillConfiguring = false;
    int opensDuringHold = 0;
    QTimer poll;
    poll.setInterval(5);
    // Fires only if the click on cmdConfig keeps handling events while it waits. The results are
    // copied to locals here, since after the job the same checks would no longer tell what held
    // during it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Runs while the printer is still being opened: the event loop is alive.
        if (!api.openEntered) return;
        // Stopped before any input is sent, because that input may handle events and would
        // otherwise start this handler again.
        poll.stop();
        timerRan = true;
        d->cmdConfig->click();
        QTest::mouseClick(d->cmdConfig, Qt::LeftButton);
        d->cmdCancel->click();
        QTest::keyClick(d->txtPrinterName, Qt::Key_Escape);
        d->close();
        stillOpen = !d.isNull() && d->isVisible();
        stillConfiguring = printers.gPrinterSlot[1].Status == PrinterStatus::Configuring;
        opensDuringHold = int(api.calls().filter(QStringLiteral("Open(")).size());
        // Must come last: once the hold is released the job can finish, and the input above would
        // no longer fall inside it.
        api.holdOpen = false;
    });
    poll.start();
    d->cmdConfig->click();
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(stillConfiguring);
    EXPECT_EQ(opensDuringHold, 1);
    EXPECT_EQ(fx.pointer.pointers.first(), MousePointer::Hourglass);
    EXPECT_EQ(fx.pointer.pointers.last(), MousePointer::Default);
    EXPECT_TRUE(api.calls().contains(QStringLiteral("Close(1)")));
    ASSERT_FALSE(d.isNull());
    // The Cancel ignored during the job works once it is over, and the slot gets back the status
    // it had before Edit.
    d->cmdCancel->click();
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
    EXPECT_EQ(printers.gPrinterSlot[1].Status, PrinterStatus::Ready);
}

// Keys and clicks through the dialog's window while a library call waits:
// none starts a second command inside the first, and none is acted on
// later as if the operator had chosen it after the job.
TEST_F(PrinterDialogTest, InputDuringALibraryCallStartsNothing) {
    QPointer<PrinterDialog> d = New();
    ASSERT_TRUE(d);
    d->activateWindow();
    // Keys sent to a window go to its focus widget, so the dialog has to be active before any are
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.data()));
    api.holdOpen = true;
    // Starts at -1 so that a timer that never ran cannot be taken for a count.
    int opensDuringHold = -1;
    bool openDuringHold = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!api.openEntered) return;
        poll.stop();
        // Input goes to the native window instead of a chosen widget, so it takes the route of
        // real input through Qt's own dispatch. The click therefore needs the button's centre in
        // dialog coordinates.
        QWindow* window = d->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, d->cmdCalibrate->mapTo(d.data(), d->cmdCalibrate->rect().center()));
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Return);
        openDuringHold = !d.isNull() && d->isVisible();
        opensDuringHold = int(api.calls().filter(QStringLiteral("Open(")).size());
        api.holdOpen = false;
    });
    poll.start();
    d->cmdTestPrint->click();
    EXPECT_TRUE(openDuringHold);
    EXPECT_EQ(opensDuringHold, 1);
    // Delivers whatever was queued during the hold. If Escape, Enter or the calibrate click had
    // only been postponed, it would act here and show as a closed dialog, a save or a second open.
    QApplication::processEvents();
    ASSERT_FALSE(d.isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(api.calls().filter(QStringLiteral("Open(")).size(), 1);
    EXPECT_TRUE(records.calls.isEmpty()) << "Enter saved the printer";
    d->cmdCancel->click();
}

}  // namespace
