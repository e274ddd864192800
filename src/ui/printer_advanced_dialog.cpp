/*
 * Edits the cutter choice and two feed lengths that travel as one semicolon-separated text. The
 * opener calls SrvPrinterAdvancedShow to spread the text over the controls, then shows the dialog;
 * OK joins the controls into a new text, emits it through saved and closes, while Cancel closes
 * without emitting. Nothing is stored here: the receiver of the signal decides what happens to the
 * text.
 */
#include "ui/printer_advanced_dialog.h"

#include "core/core_context.h"
#include "core/strings.h"
#include "ui/captions.h"
#include "ui/combo_items.h"
#include "ui/dialog_parts.h"
#include "ui/focus.h"
#include "ui/text_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSep = QStringLiteral(";");

QLineEdit* FeedBox(QWidget* parent, const char* name) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setMaxLength(PrinterAdvancedDialog::kFeedWidth);
    FitWidth(box, QStringLiteral("00000"));
    const auto canFocus = [box] { return CtlCanFocus(box); };
    FilterTypedKeys(box, kKeyFilterDigits, canFocus);
    SelectAllOnFocus(box, canFocus);
    return box;
}

// Fills a yes/no list: "Ja" (1), "Nej" (0), "Nej" selected.
void SrvFillYesNo(QComboBox* list) {
    list->clear();
    list->addItem(QStringLiteral("Ja"), 1);
    list->addItem(QStringLiteral("Nej"), 0);
    list->setCurrentIndex(1);
}

}  // namespace

PrinterAdvancedDialog::PrinterAdvancedDialog(CoreContext& core, QWidget* printerDialog)
    : OwnedDialog(printerDialog), core_(core) {
    setObjectName(QStringLiteral("frmSrvPrinterAdvanced"));
    // The object name must be set before this, as its current value is what gets passed for the
    // log line.
    logCloseFailures(core_.log, objectName());
    auto* fraAdvanced = Named(new QGroupBox(QStringLiteral("Avancerat"), this), "fraAdvanced");
    cboCutterInstalled = Named(new QComboBox(fraAdvanced), "cboCutterInstalled");
    txtDispensingFeed = FeedBox(fraAdvanced, "txtDispensingFeed");
    txtReverseFeed = FeedBox(fraAdvanced, "txtReverseFeed");
    cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = NamedButton(this, "cmdCancel", QStringLiteral("Avbryt"));

    auto* grid = new QGridLayout(fraAdvanced);
    grid->addWidget(NamedLabel(fraAdvanced, "Label3", QStringLiteral("Klippare:")), 0, 0);
    grid->addWidget(cboCutterInstalled, 0, 1, 1, 2);
    grid->addWidget(NamedLabel(fraAdvanced, "Label1", QStringLiteral("Matning:")), 1, 0);
    grid->addWidget(txtDispensingFeed, 1, 1);
    grid->addWidget(NamedLabel(fraAdvanced, "Label2", QStringLiteral("1/10 mm")), 1, 2);
    grid->addWidget(NamedLabel(fraAdvanced, "Label4", QStringLiteral("Backning:")), 2, 0);
    grid->addWidget(txtReverseFeed, 2, 1);
    grid->addWidget(NamedLabel(fraAdvanced, "Label6", QStringLiteral("1/10 mm")), 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraAdvanced);
    layout->addLayout(ButtonRow({cmdOK, cmdCancel}));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TabChain({cboCutterInstalled, txtDispensingFeed, txtReverseFeed, cmdOK, cmdCancel});

    connect(cmdOK, &QPushButton::clicked, this, &PrinterAdvancedDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &PrinterAdvancedDialog::cmdCancel_Click);

    // Form_Load: the captions here carry no text numbers and stay as they are.
    SetCaptions(this, core_.texts);
    setWindowTitle(core_.texts.LangGetString(12132, QString()) + QStringLiteral(" - Avancerat"));
    SrvFillYesNo(cboCutterInstalled);
}

// The text "1;45;10" selects "Ja" and shows 45 and 10. The fallbacks must match those in
// SrvPrinterAdvancedSave, or an untouched dialog would change the settings on OK.
void PrinterAdvancedDialog::SrvPrinterAdvancedShow(const QString& text) {
    const qint32 cutter = NullToLong(StrGetField(text, kSep, 1), 0);
    cboCutterInstalled->setCurrentIndex(FindComboItemData(cboCutterInstalled, 0, cutter, 0));
    txtDispensingFeed->setText(NullToStr(StrGetField(text, kSep, 2), QStringLiteral("60")));
    txtReverseFeed->setText(NullToStr(StrGetField(text, kSep, 3), QStringLiteral("0")));
}

// Feeds pass through a number, so an emptied box yields its default: "Nej", an empty feed and a
// reverse feed of 25 give "0;60;25".
QString PrinterAdvancedDialog::SrvPrinterAdvancedSave() const {
    const qint32 cutter = GetComboItemData(cboCutterInstalled, 0);
    const qint32 dispensing = NullToLong(txtDispensingFeed->text(), 60);
    const qint32 reverse = NullToLong(txtReverseFeed->text(), 0);
    return QString::number(cutter) + kSep + QString::number(dispensing) + kSep + QString::number(reverse);
}

// The guard spans the busy display and the signal, so a Cancel or close request arriving meanwhile
// is refused. The receiver runs inside the emit and has the text before the dialog closes.
void PrinterAdvancedDialog::cmdOK_Click() {
    {
        CommandGuard guard(running_);
        if (!guard) return;
        ShowBusy(core_, true);
        emit saved(SrvPrinterAdvancedSave());
        ShowBusy(core_, false);
    }
    // Last: the dialog is gone once control is back in the event loop.
    closeOwn();
}

// Tests the flag without taking it, since nothing here yields before the close.
void PrinterAdvancedDialog::cmdCancel_Click() {
    if (running_) return;
    closeOwn();
}
