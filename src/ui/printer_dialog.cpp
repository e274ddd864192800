/*
 * Builds and runs the window in which an operator adds a printer or changes a stored one. A caller
 * enters through one of two static functions, which refuse or hand back an open dialog that
 * deletes itself on closing. Stored values are spread over the controls, gathered again into one
 * PrinterDialogValues, and given to the services on OK or to the vendor configuration. While a
 * printer is edited its slot is marked Configuring, and glEditPrinterSlot remembers which slot
 * Cancel must put back. The running_ flag is shared by the commands, so a second one, Cancel
 * included, does nothing until the first has ended.
 */
#include "ui/printer_dialog.h"

#include "core/core_context.h"
#include "core/error.h"
#include "core/strings.h"
#include "printers/printer_list_port.h"
#include "printers/slots.h"
#include "ui/captions.h"
#include "ui/combo_items.h"
#include "ui/dialog_parts.h"
#include "ui/focus.h"
#include "printers/off_thread_comapi.h"
#include "ui/printer_advanced_dialog.h"
#include "ui/text_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Separates the two parts of a stored connection (port and rate, or address and port) and the
// network port text in RunJob.
const QString kHash = QStringLiteral("#");
// Separates the result code from its detail in the text a vendor job returns.
const QString kTab = QStringLiteral("\t");

// The list fillers: each empties its list, adds its entries with their item
// data and selects one.
void SrvFillCOMPort(QComboBox* list) {
    // The item data is the bare port number, so "COM3:" carries 3. SrvPrinterShowRecord finds the
    // entry by that number and RunJob builds the port name from it.
    list->clear();
    for (int n = 1; n <= 4; ++n) list->addItem(QStringLiteral("COM%1:").arg(n), n);
    list->setCurrentIndex(0);
}
void SrvFillCOMRate(QComboBox* list) {
    // Here the item data is the rate itself, not a position in the list.
    list->clear();
    list->addItem(QStringLiteral("9600"), 9600);
    list->addItem(QStringLiteral("57600"), 57600);
    list->setCurrentIndex(0);
}
// Labels count from 1 but the item data counts from 0, and selected is a list index. With count 10
// and selected 4 the list shows "5", whose data is 4.
void FillSteps(QComboBox* list, int count, int selected) {
    list->clear();
    for (int n = 1; n <= count; ++n) list->addItem(QString::number(n), n - 1);
    list->setCurrentIndex(selected);
}
void SrvFillAdjStrobe(QComboBox* list) { FillSteps(list, 10, 4); }
void SrvFillAdjSpeed(QComboBox* list) { FillSteps(list, 8, 2); }

// Keeps "nothing selected" apart from a real entry whose data is 0, such as the first strobe step.
// A list has no selection when a stored value matched none of its entries.
std::optional<qint32> Selected(const QComboBox* list) {
    if (list->currentIndex() < 0) return std::nullopt;
    return GetComboItemData(list, 0);
}

}  // namespace

// Returns nullptr after a notice when no slot is free. No slot is reserved here; the number comes
// from SrvDBAddPrinter when the dialog is saved.
PrinterDialog* PrinterDialog::SrvPrinterNew(PrinterDialogDeps deps, QWidget* owner) {
    // Bound before deps is moved into the dialog, because the texts are needed again for the title
    // afterwards.
    CoreContext& core = deps.core;
    if (deps.printers.SrvGetFreePrinterSlot() < 1) {
        Notify(core, core.texts.LangGetString(12028, QString()));
        return nullptr;
    }
    auto* dialog = new PrinterDialog(std::move(deps), owner);
    dialog->txtPrinterName->clear();
    dialog->setWindowTitle(dialog->windowTitle() + QLatin1Char(' ') + core.texts.LangGetString(12076, QString()));
    // SrvPrinterSaveDialog reads this: "1" adds a printer, anything else updates the one in
    // glEditPrinterSlot.
    dialog->mode = QStringLiteral("1");
    dialog->showOwned();
    return dialog;
}

// Returns nullptr without a message when the printer is not in use, has no readable record, or is
// Working or Checking. All these tests come before the status is touched, so a refusal leaves the
// slot and the list as they were.
PrinterDialog* PrinterDialog::SrvPrinterEdit(PrinterDialogDeps deps, QWidget* owner, qint32 number) {
    CoreContext& core = deps.core;
    PrinterSlots& printers = deps.printers;
    if (!printers.SrvPrinterInUse(number)) return nullptr;
    std::optional<PrinterRecordFields> record;
    try {
        // A read that throws leaves record empty and so ends in the same quiet refusal as a
        // missing record.
        record = deps.services.SrvPrinterReadRecord(number);
    } catch (const Failure&) {
    }
    if (!record) return nullptr;
    PrinterSlot& slot = printers.gPrinterSlot[size_t(number)];
    if (slot.Status == PrinterStatus::Working || slot.Status == PrinterStatus::Checking) return nullptr;

    const QString configuring = core.texts.LangGetString(12074, QString());
    // Marks the slot before the dialog exists. The setter keeps the former status in PrevStatus
    // and PrevStatusText, from which cmdCancel_Click restores it. The list is a separate display
    // and has to be told as well.
    printers.SrvPrinterSetStatus(slot, PrinterStatus::Configuring, configuring);
    deps.list.SrvListSetPrinterStatus(number, printers.gvStatusConfiguring, configuring);
    auto* dialog = new PrinterDialog(std::move(deps), owner);
    // From here on Cancel and the close box give the slot its former status back. Without this
    // number the printer would stay Configuring after a cancelled edit.
    dialog->glEditPrinterSlot = number;
    dialog->SrvPrinterShowRecord(*record);
    dialog->setWindowTitle(dialog->windowTitle() + QLatin1Char(' ') + core.texts.LangGetString(12075, QString()));
    dialog->mode = QStringLiteral("2");
    dialog->showOwned();
    return dialog;
}

// Creates the controls, lays them out, connects them and only then loads them. Form_Load comes
// last because it reaches every list and option, and because the changes it makes already run the
// connected handlers.
PrinterDialog::PrinterDialog(PrinterDialogDeps deps, QWidget* owner) : OwnedDialog(owner), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("frmSrvPrinter"));
    // The object name must be set first, since it becomes the window name in the log line for a
    // Cancel that fails during a close request.
    logCloseFailures(deps_.core.log, objectName());
    picPrinterType = NamedLabel(this, "picPrinterType", QString());
    picPrinterType->setFixedSize(32, 32);
    txtPrinterName = Named(new QLineEdit(this), "txtPrinterName");
    txtPrinterName->setMaxLength(kNameWidth);
    cboPrinterType = Named(new QComboBox(this), "cboPrinterType");
    cboPrinterType->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto* fraConnection = Named(new QGroupBox(QString::fromUtf8("#£12114#Anslutning / Konfigurering"), this),
                                "fraConnection");
    // Both options have fraConnection as parent, which makes them exclude each other without a
    // button group.
    optConnection[0] = Named(new QRadioButton(QString::fromUtf8("#£12115#Seriell"), fraConnection), "optConnection_0");
    optConnection[1] = Named(new QRadioButton(QString::fromUtf8("#£12118#Nätverk"), fraConnection), "optConnection_1");
    lblCOMPort = NamedLabel(fraConnection, "lblCOMPort", QString::fromUtf8("#£12116#Port:"));
    cboCOMPort = Named(new QComboBox(fraConnection), "cboCOMPort");
    lblCOMRate = NamedLabel(fraConnection, "lblCOMRate", QString::fromUtf8("#£12117#Bps:"));
    cboCOMRate = Named(new QComboBox(fraConnection), "cboCOMRate");
    lblNetIP = NamedLabel(fraConnection, "lblNetIP", QString::fromUtf8("#£12119#IP Adress:"));
    txtNetIP = Named(new QLineEdit(fraConnection), "txtNetIP");
    txtNetIP->setMaxLength(kAddressWidth);
    // Measured in the box's own font, so a full dotted address fits whatever font is in use; the
    // 16 pixels are room beyond the text.
    txtNetIP->setMinimumWidth(txtNetIP->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000")) + 16);
    lblNetPort = NamedLabel(fraConnection, "lblNetPort", QString::fromUtf8("#£12120#Port:"));
    // The same 23 that cmdOK_Click puts back when the port has been emptied.
    txtNetPort = Named(new QLineEdit(QStringLiteral("23"), fraConnection), "txtNetPort");
    txtNetPort->setMaxLength(kPortWidth);
    FitWidth(txtNetPort, QStringLiteral("000000"));
    chkNetConnectOnly = Named(new QCheckBox(QString::fromUtf8("#£12121#Endast anslutning"), fraConnection),
                              "chkNetConnectOnly");

    auto* fraAdjustment = Named(new QGroupBox(QString::fromUtf8("#£12122#Inställningar"), this), "fraAdjustment");
    auto* Label3 = NamedLabel(fraAdjustment, "Label3", QString::fromUtf8("#£12123#Svärta:"));
    cboAdjStrobe = Named(new QComboBox(fraAdjustment), "cboAdjStrobe");
    auto* Label1 = NamedLabel(fraAdjustment, "Label1", QString::fromUtf8("#£12125#Hastighet:"));
    cboAdjSpeed = Named(new QComboBox(fraAdjustment), "cboAdjSpeed");
    chkPassive = Named(new QCheckBox(QString::fromUtf8("#£12124#Passiv skrivare"), fraAdjustment), "chkPassive");
    cmdAdvanced = NamedButton(fraAdjustment, "cmdAdvanced", QStringLiteral("Avancerat"));

    cmdTestPrint = NamedButton(this, "cmdTestPrint", QString::fromUtf8("#£12126#Testutskrift"));
    cmdClearMem = NamedButton(this, "cmdClearMem", QString::fromUtf8("#£12127#Återställ minne"));
    cmdCalibrate = NamedButton(this, "cmdCalibrate", QString::fromUtf8("#£12128#Kalibrera"));
    cmdOK = NamedButton(this, "cmdOK", QString::fromUtf8("#£12129#Anslut OK"));
    cmdConfig = NamedButton(this, "cmdConfig", QString::fromUtf8("#£12130#Konfigurera"));
    cmdCancel = NamedButton(this, "cmdCancel", QString::fromUtf8("#£12131#Avbryt"));

    auto* top = new QHBoxLayout;
    top->addWidget(picPrinterType);
    top->addWidget(txtPrinterName, 1);
    top->addWidget(cboPrinterType, 1);
    auto* conn = new QGridLayout(fraConnection);
    conn->addWidget(optConnection[0], 0, 0, 1, 4);
    conn->addWidget(lblCOMPort, 1, 0);
    conn->addWidget(cboCOMPort, 1, 1);
    conn->addWidget(lblCOMRate, 1, 2);
    conn->addWidget(cboCOMRate, 1, 3);
    conn->addWidget(optConnection[1], 2, 0, 1, 4);
    conn->addWidget(lblNetIP, 3, 0);
    conn->addWidget(txtNetIP, 3, 1);
    conn->addWidget(lblNetPort, 3, 2);
    conn->addWidget(txtNetPort, 3, 3);
    conn->addWidget(chkNetConnectOnly, 4, 1, 1, 3);
    auto* adj = new QGridLayout(fraAdjustment);
    adj->addWidget(Label3, 0, 0);
    adj->addWidget(cboAdjStrobe, 0, 1);
    adj->addWidget(Label1, 1, 0);
    adj->addWidget(cboAdjSpeed, 1, 1);
    adj->addWidget(chkPassive, 2, 0, 1, 2);
    adj->addWidget(cmdAdvanced, 3, 0, 1, 2);
    adj->setRowStretch(4, 1);
    auto* frames = new QHBoxLayout;
    frames->addWidget(fraConnection);
    frames->addWidget(fraAdjustment);
    auto* jobs = new QHBoxLayout;
    for (QPushButton* b : {cmdTestPrint, cmdClearMem, cmdCalibrate}) jobs->addWidget(b);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {cmdOK, cmdConfig, cmdCancel}) bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(frames);
    layout->addLayout(jobs);
    layout->addLayout(bottom);
    // The window takes the size its layout asks for and cannot be resized by hand, so longer
    // captions widen it by themselves.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TabChain({txtPrinterName, cboPrinterType, optConnection[0], cboCOMPort, cboCOMRate, optConnection[1], txtNetIP,
              txtNetPort, chkNetConnectOnly, cboAdjStrobe, cboAdjSpeed, chkPassive, cmdAdvanced, cmdTestPrint,
              cmdClearMem, cmdCalibrate, cmdOK, cmdConfig, cmdCancel});

    SelectAllOnFocus(txtPrinterName);
    for (auto [box, filter] : {std::pair{txtNetIP, kKeyFilterAddress}, std::pair{txtNetPort, kKeyFilterDigits}}) {
        // The init-capture copies the pointer out of the structured binding, which C++17 does not
        // let a lambda capture by name.
        const auto canFocus = [box = box] { return CtlCanFocus(box); };
        FilterTypedKeys(box, filter, canFocus);
        SelectAllOnFocus(box, canFocus);
    }
    // Sends the label's events through eventFilter, where a double click unlocks the port box.
    lblNetPort->installEventFilter(this);

    // Fires for changes made by code too, so the picture follows when SrvPrinterShowRecord selects
    // the stored type.
    connect(cboPrinterType, &QComboBox::currentIndexChanged, this, &PrinterDialog::cboPrinterType_Click);
    for (QRadioButton* option : optConnection)
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on) SrvPrinterEnableNetFields();
        });
    connect(cmdOK, &QPushButton::clicked, this, &PrinterDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &PrinterDialog::cmdCancel_Click);
    connect(cmdTestPrint, &QPushButton::clicked, this, [this] { RunJob(&VendorJobs::SrvMPTestPrint); });
    connect(cmdClearMem, &QPushButton::clicked, this, [this] { RunJob(&VendorJobs::SrvMPClear); });
    connect(cmdCalibrate, &QPushButton::clicked, this, [this] { RunJob(&VendorJobs::SrvMPCal); });
    connect(cmdConfig, &QPushButton::clicked, this, &PrinterDialog::cmdConfig_Click);
    connect(cmdAdvanced, &QPushButton::clicked, this, &PrinterDialog::cmdAdvanced_Click);
    Form_Load();
}

// Gives every control its starting value. SrvPrinterEdit lays the record over these values, and
// what the record cannot supply keeps them.
void PrinterDialog::Form_Load() {
    SetCaptions(this, deps_.core.texts);
    // Ends without the word for new or edit; the two static functions append theirs once the
    // constructor has returned.
    setWindowTitle(deps_.core.g.gsAppTitle + QStringLiteral(" - ") + deps_.core.texts.LangGetString(12132, QString()));
    optConnection[0]->setChecked(true);
    SrvPrinterFillPrinterType();
    SrvFillCOMPort(cboCOMPort);
    SrvFillCOMRate(cboCOMRate);
    SrvFillAdjStrobe(cboAdjStrobe);
    SrvFillAdjSpeed(cboAdjSpeed);
    SrvPrinterEnableNetFields();
}

void PrinterDialog::SrvPrinterFillPrinterType() {
    cboPrinterType->clear();
    try {
        // Called back once for each type. If reading fails part way, the types already added stay
        // and the selection below is still made.
        deps_.services.SrvReadPrinterTypes([this](const QVariant& id, const QVariant& name) {
            cboPrinterType->addItem(NullToStr(name, QString()), NullToLong(id, 0));
        });
    } catch (const Failure& failure) {
        deps_.core.log.LogWrite(QStringLiteral("SrvPrinterFillPrinterType failed. Error: ") + failure.text());
    }
    // Prefers the type with id 1, then the first row; -1 leaves an empty list without a selection.
    cboPrinterType->setCurrentIndex(FindComboItemData(cboPrinterType, 0, 1, cboPrinterType->count() > 0 ? 0 : -1));
    // Called directly because setting an index that is already current emits no signal, as with a
    // list that stayed empty at -1.
    cboPrinterType_Click();
}

void PrinterDialog::cboPrinterType_Click() {
    picPrinterType->setPixmap(deps_.services.imlPicture32(GetComboItemData(cboPrinterType, 1)));
}

void PrinterDialog::SrvPrinterShowRecord(const PrinterRecordFields& r) {
    // A field that cannot be shown ends the fill there; the controls after it
    // keep their load values.
    try {
        txtPrinterName->setText(NullToStr(r.Name, QString()));
        const qint32 type = NullToLong(r.PrinterTypeId, 0);
        cboPrinterType->setCurrentIndex(FindComboItemData(cboPrinterType, 0, type, -1));
        // Only types 1 to 9 have their connection filled in; RunJob uses the same range. Other
        // types go straight on to the adjustments.
        if (type >= 1 && type <= 9) {
            // The record counts connections from 1 and the options from 0: 1 becomes option 0
            // (serial), 2 becomes option 1 (network). Any other value leaves the function, so the
            // adjustments below also keep their load values.
            const qint32 option = NullToLong(r.ConnectionUsed, 0) - 1;
            if (option != 0 && option != 1) return;
            optConnection[size_t(option)]->setChecked(true);
            const QString connection1 = NullToStr(r.Connection1, QString());
            // "COM3:#57600" has "COM3:" as its first field; the character at offset 3 is "3",
            // which selects the entry with data 3. One digit is enough for a list that ends at 4.
            const qint32 port = NullToLong(StrGetField(connection1, kHash, 1).mid(3, 1), -1);
            cboCOMPort->setCurrentIndex(FindComboItemData(cboCOMPort, 0, port, -1));
            const qint32 baud = NullToLong(StrGetField(connection1, kHash, 2), -1);
            cboCOMRate->setCurrentIndex(FindComboItemData(cboCOMRate, 0, baud, -1));
            const QString connection2 = NullToStr(r.Connection2, QString());
            txtNetIP->setText(StrGetField(connection2, kHash, 1));
            // The address as stored, kept beside the editable box so that Fields can pass on both.
            txtNetIPUserData = txtNetIP->text();
            txtNetPort->setText(StrGetField(connection2, kHash, 2));
            chkNetConnectOnly->setChecked(NullToLong(r.NetConnectOnly, 0) > 0);
        }
        cboAdjStrobe->setCurrentIndex(FindComboItemData(cboAdjStrobe, 0, NullToLong(r.Strobe, 4), 4));
        cboAdjSpeed->setCurrentIndex(FindComboItemData(cboAdjSpeed, 0, NullToLong(r.Speed, 2), 2));
        chkPassive->setChecked(NullToLong(r.Passive, 0) >= 1);
        // Joined in the order the advanced dialog expects. A cutter of 1 with feeds 60 and 0 gives
        // "1;60;0".
        cmdAdvancedUserData = QString(NullToLong(r.CutterInstalled, 0) >= 1 ? QStringLiteral("1") : QStringLiteral("0")) +
                              QLatin1Char(';') + QString::number(NullToLong(r.DispensingFeed, 60)) +
                              QLatin1Char(';') + QString::number(NullToLong(r.ReverseFeed, 0));
    } catch (const Failure&) {
    }
}

// A snapshot of what is on screen, saved or not. Later typing does not reach it, and a list
// without a selection arrives as an empty optional.
PrinterDialogValues PrinterDialog::Fields() const {
    PrinterDialogValues f;
    f.cboPrinterType = Selected(cboPrinterType);
    f.cboAdjStrobe = Selected(cboAdjStrobe);
    f.cboAdjSpeed = Selected(cboAdjSpeed);
    f.optConnection = {optConnection[0]->isChecked(), optConnection[1]->isChecked()};
    f.cboCOMPort = Selected(cboCOMPort);
    f.cboCOMRate = Selected(cboCOMRate);
    f.cmdAdvancedUserData = cmdAdvancedUserData;
    f.txtNetIP = txtNetIP->text();
    f.txtNetIPUserData = txtNetIPUserData;
    f.chkNetConnectOnly = chkNetConnectOnly->isChecked() ? 1 : 0;
    f.txtPrinterName = txtPrinterName->text();
    f.txtNetPort = txtNetPort->text();
    f.chkPassive = chkPassive->isChecked() ? 1 : 0;
    return f;
}

void PrinterDialog::SrvPrinterEnableNetFields() {
    const bool network = optConnection[1]->isChecked();
    lblNetIP->setEnabled(network);
    txtNetIP->setEnabled(network);
    lblNetPort->setEnabled(network);
    // Locked even for a network printer, so that the port is not changed by accident; only a
    // double click on its label opens it, and the next run of this function locks it again.
    txtNetPort->setEnabled(false);
    chkNetConnectOnly->setEnabled(network);
}

bool PrinterDialog::eventFilter(QObject* watched, QEvent* event) {
    // A disabled label takes no clicks, so this runs only with the network option.
    if (watched == lblNetPort && event->type() == QEvent::MouseButtonDblClick)
        txtNetPort->setEnabled(optConnection[1]->isChecked());
    // The double click is observed, not swallowed: the label still receives it.
    return OwnedDialog::eventFilter(watched, event);
}

void PrinterDialog::changeEvent(QEvent* event) {
    OwnedDialog::changeEvent(event);
    // ActivationChange comes both when the window gains and when it loses activation; only the
    // gain counts. Returning from another window therefore locks an opened port box again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) SrvPrinterEnableNetFields();
}

// The focus moves only after the message, and only if the field can take it, which the usually
// locked port box may not.
void PrinterDialog::Notice(qint32 text, QWidget* focus) {
    Notify(deps_.core, deps_.core.texts.LangGetString(text, QString()));
    if (CtlCanFocus(focus)) focus->setFocus();
}

void PrinterDialog::cmdOK_Click() {
    // Carries the outcome out of the inner block, whose end releases running_ before the dialog
    // closes.
    bool saved = false;
    {
        CommandGuard guard(running_);
        if (!guard) return;
        if (txtPrinterName->text().trimmed().isEmpty()) {
            Notice(12025, txtPrinterName);
            return;
        }
        // A serial printer skips these checks, so an empty address does not block it.
        if (optConnection[1]->isChecked()) {
            if (txtNetIP->text().trimmed().isEmpty()) {
                Notice(12026, txtNetIP);
                return;
            }
            if (txtNetPort->text().trimmed().isEmpty()) {
                // The default is filled in but not saved by this click. The operator sees it with
                // the notice, and a second OK passes.
                txtNetPort->setText(QStringLiteral("23"));
                Notice(12027, txtNetPort);
                return;
            }
        }
        ShowBusy(deps_.core, true);
        // A Failure from storing is caught inside and comes back as false, so the busy pointer is
        // reset on that path too.
        saved = SrvPrinterSaveDialog();
        ShowBusy(deps_.core, false);
    }
    // Last: the dialog is gone once control is back in the event loop.
    if (saved) closeOwn();
}

bool PrinterDialog::SrvPrinterSaveDialog() {
    PrinterDialogServices& services = deps_.services;
    const PrinterDialogValues fields = Fields();
    qint32 slot = -1;
    try {
        if (NullToLong(mode, 0) == 1) slot = services.SrvDBAddPrinter(fields);
        else slot = services.SrvDBUpdatePrinter(glEditPrinterSlot, fields);
    } catch (const Failure& failure) {
        // Nothing was stored: the dialog stays open with the operator's
        // entries, and a changed printer stays Configuring until Cancel.
        const QString line = QStringLiteral("SrvPrinterSaveDialog failed. Error: ") + failure.text();
        deps_.core.log.LogWrite(line);
        Notify(deps_.core, line, MsgIcon::Exclamation);
        return false;
    }
    // The edit is finished. With -1 here, Cancel has no slot left to restore and cannot overwrite
    // the status that the start below gives the printer.
    glEditPrinterSlot = -1;
    // The slot number comes from the service, for a new printer as for a changed one. The passive
    // flag is read from the slot, not from the check box.
    if (deps_.printers.SrvPrinterInUse(slot)) {
        if (deps_.printers.gPrinterSlot[size_t(slot)].Passive) services.SrvInitPrinterPassive(slot);
        else services.SrvInitPrinterAfterConfig(slot);
    }
    return true;
}

// Shared by test print, clear and calibrate, which differ only in the member function passed in.
// It works with the values on screen, so a connection can be tried before it is saved. A type
// outside 1 to 9 runs nothing.
void PrinterDialog::RunJob(QString (VendorJobs::*job)(const QString&, const QString&)) {
    CommandGuard guard(running_);
    if (!guard) return;
    ShowBusy(deps_.core, true);
    const qint32 type = GetComboItemData(cboPrinterType, 1);
    if (type >= 1 && type <= 9) {
        QString port, settings;
        if (optConnection[0]->isChecked()) {
            port = QStringLiteral("COM") + QString::number(GetComboItemData(cboCOMPort, 1)) + QLatin1Char(':');
            // Port 2 at 57600 gives "COM2:" and "57600,n,8,1,x". A network printer leaves settings
            // empty and carries its address and port in the port text.
            settings = QString::number(GetComboItemData(cboCOMRate, 9600)) + QStringLiteral(",n,8,1,x");
        } else {
            port = QStringLiteral("NETBOX:") + txtNetIP->text().trimmed() + kHash + txtNetPort->text().trimmed();
        }
        VendorJobs jobs(deps_.core, OffThreadComApi(deps_.api));
        const QString result = (jobs.*job)(port, settings);
        const QString code = StrGetField(result, kTab, 1);
        // "OK" stays silent. Any other code shows the second field of the result, as a warning for
        // "ERR" and as information otherwise.
        if (code != QLatin1String("OK")) {
            Notify(deps_.core,
                   deps_.core.texts.LangGetString(12024, QString()) + QLatin1Char(' ') + StrGetField(result, kTab, 2) +
                       QLatin1Char('\r'),
                   code == QLatin1String("ERR") ? MsgIcon::Exclamation : MsgIcon::Information);
        }
    }
    ShowBusy(deps_.core, false);
}

void PrinterDialog::cmdConfig_Click() {
    CommandGuard guard(running_);
    if (!guard) return;
    ShowBusy(deps_.core, true);
    // The configuration works on a copy. Only txtNetIPUserData is taken back below; other changes
    // to the copy do not reach the controls.
    PrinterDialogValues values = Fields();
    PrinterConfiguration(deps_.core, OffThreadComApi(deps_.api)).SrvMPConfig(values);
    txtNetIPUserData = values.txtNetIPUserData;
    ShowBusy(deps_.core, false);
}

void PrinterDialog::cmdAdvanced_Click() {
    // Tests the flag without holding it: showOwned returns at once, so a guard would end with this
    // function. While the advanced dialog is open, this one is disabled as its owner.
    if (running_) return;
    auto* advanced = new PrinterAdvancedDialog(deps_.core, this);
    advanced->SrvPrinterAdvancedShow(cmdAdvancedUserData);
    // Changes only the text held here; it reaches the stored printer when this dialog's own OK
    // saves.
    connect(advanced, &PrinterAdvancedDialog::saved, this, [this](const QString& text) { cmdAdvancedUserData = text; });
    advanced->showOwned();
}

void PrinterDialog::cmdCancel_Click() {
    {
        CommandGuard guard(running_);
        // Returning without closeOwn is how a close is refused: closeEvent finds ownClose_ still
        // false and ignores the request while another command runs.
        if (!guard) return;
        ShowBusy(deps_.core, true);
        if (glEditPrinterSlot > 0) {
            PrinterSlots& printers = deps_.printers;
            PrinterSlot& slot = printers.gPrinterSlot[size_t(glEditPrinterSlot)];
            // Copies: the setter moves the current status into these very fields.
            const qint32 previous = slot.PrevStatus;
            const QString previousText = slot.PrevStatusText;
            printers.SrvPrinterSetStatus(slot, previous, previousText);
            // Reads the slot after the setter has run, so the list shows the restored status and
            // not Configuring.
            deps_.list.SrvListSetPrinterStatus(glEditPrinterSlot, printers.SrvStatusWord(slot.Status),
                                               slot.StatusText.trimmed());
        }
        // Cleared so that a repeated Cancel would not swap the two statuses back again.
        glEditPrinterSlot = -1;
        ShowBusy(deps_.core, false);
    }
    // Run from a close request this only sets the flag, and closeEvent then accepts; run from the
    // button or Escape it closes the window itself.
    closeOwn();
}
