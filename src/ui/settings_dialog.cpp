#include "ui/settings_dialog.h"

#include "core/core_context.h"
#include "core/settings_values.h"
#include "core/strings.h"
#include "ui/captions.h"
#include "ui/dialog_parts.h"
#include "ui/focus.h"
#include "ui/text_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* Switch(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QCheckBox(caption, parent), name);
}

// Gives the 1 or 0 that the services and UserSwitches take; Form_Load goes the other way and ticks
// a box for any non-zero value.
qint32 Ticked(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

}  // namespace

SettingsDialog::SettingsDialog(CoreContext& core, SettingsDialogServices& services, QWidget* owner)
    : OwnedDialog(owner), core_(core), services_(services) {
    setObjectName(QStringLiteral("frmSrvAdj"));
    Frame1 = Named(new QGroupBox(QString::fromUtf8("#£12105#Inställningar"), this), "Frame1");
    chkAutoStart = Switch(Frame1, "chkAutoStart",
                          QString::fromUtf8("#£12106#Starta server automatiskt vid uppstart av dator."));
    chkAutoStart->setEnabled(false);  // shows the Run key; never changed here
    chkAutoStartService = Switch(Frame1, "chkAutoStartService", QString::fromUtf8("#£12107#Starta tjänst automatiskt."));
    chkStartMinimized = Switch(Frame1, "chkStartMinimized", QString::fromUtf8("#£12108#Starta i minimerat läge."));
    chkSilentMode = Switch(Frame1, "chkSilentMode", QString::fromUtf8("#£12136#Kör server i tyst läge."));
    chkUseLog = Switch(Frame1, "chkUseLog", QString::fromUtf8("#£12109#Använd loggning."));
    chkUseTrafficLog =
        Switch(Frame1, "chkUseTrafficLog", QString::fromUtf8("#£12135#Använd loggning av nätverkstrafik."));
    chkQuitQuestion = Switch(Frame1, "chkQuitQuestion", QString::fromUtf8("#£12110#Fråga vid avslut."));
    auto* Label3 = NamedLabel(Frame1, "Label3", QString::fromUtf8("#£12111#TCP-Port:"));
    txtServerPort = Named(new QLineEdit(Frame1), "txtServerPort");
    // Five characters are enough for the highest TCP port, 65535.
    txtServerPort->setMaxLength(kPortWidth);
    Label3->setBuddy(txtServerPort);
    cmdOK = NamedButton(this, "cmdOK", QString::fromUtf8("#£12112#OK"));
    cmdCancel = NamedButton(this, "cmdCancel", QString::fromUtf8("#£12113#Avbryt"));

    auto* frameLayout = new QVBoxLayout(Frame1);
    for (QCheckBox* box : {chkAutoStart, chkAutoStartService, chkStartMinimized, chkSilentMode, chkUseLog,
                           chkUseTrafficLog, chkQuitQuestion})
        frameLayout->addWidget(box);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(Label3);
    portRow->addWidget(txtServerPort);
    portRow->addStretch();
    FitWidth(txtServerPort, QStringLiteral("000000"));
    frameLayout->addLayout(portRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(ButtonRow({cmdOK, cmdCancel}));
    // Keeps the dialog at the size its layout asks for, so it still fits after Form_Load has
    // changed the captions, and the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TabChain({chkAutoStart, chkAutoStartService, chkStartMinimized, chkSilentMode, chkUseLog, chkUseTrafficLog,
              chkQuitQuestion, txtServerPort, cmdOK, cmdCancel});

    // This stops typed characters only; pasted text does not pass through the key filter, which is
    // why ApplyPort parses the text again.
    FilterTypedKeys(txtServerPort, kKeyFilterDigits);
    SelectAllOnFocus(txtServerPort);
    connect(cmdOK, &QPushButton::clicked, this, &SettingsDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &SettingsDialog::cmdCancel_Click);
    // Has to come last, because it writes to controls created above.
    Form_Load();
}

void SettingsDialog::Form_Load() {
    SetCaptions(this, core_.texts);
    setWindowTitle(core_.g.gsAppTitle + QStringLiteral(" - ") + core_.texts.LangGetString(12104, QString()));
    // The port shown is the stored one, and ApplyPort compares with the same source, so a port
    // left untouched counts as no change.
    txtServerPort->setText(QString::number(services_.SrvGetServerPort()));
    chkAutoStart->setChecked(core_.g.gbAutoStartLogon != 0);
    chkAutoStartService->setChecked(core_.g.gbAutoStartService != 0);
    chkStartMinimized->setChecked(core_.g.gbStartMinimized != 0);
    chkSilentMode->setChecked(core_.g.gbSilentMode != 0);
    chkUseLog->setChecked(core_.log.gbUseLog != 0);
    chkUseTrafficLog->setChecked(core_.log.gbUseTrafficLog != 0);
    chkQuitQuestion->setChecked(core_.g.gbQuitQuestion != 0);
}

void SettingsDialog::showEvent(QShowEvent* event) {
    OwnedDialog::showEvent(event);
    // Form_Activate: the Run-key box cannot take the focus, so the first
    // switch that can gets it.
    if (CtlCanFocus(chkAutoStart)) chkAutoStart->setFocus();
    else chkAutoStartService->setFocus();
}

void SettingsDialog::cmdOK_Click() {
    CommandGuard guard(running_);
    if (!guard) return;
    // A port the listener cannot have (0 would listen on a port chosen at
    // random that no client knows) is refused before anything is saved.
    bool number = false;
    const qint32 port = txtServerPort->text().trimmed().toInt(&number);
    if (number && (port < kLowestPort || port > kHighestPort)) {
        Texts& t = core_.texts;
        Notify(core_,
               t.LangGetString(12006, {}) + QStringLiteral("\r\r") + t.LangGetString(12111, {}) +
                   QStringLiteral(" %1 - %2").arg(kLowestPort).arg(kHighestPort),
               MsgIcon::Exclamation);
        txtServerPort->setFocus();
        txtServerPort->selectAll();
        return;
    }
    services_.SrvMainSaveSettings(Ticked(chkAutoStartService), Ticked(chkStartMinimized));
    UserSwitches switches;
    switches.silentMode = Ticked(chkSilentMode);
    switches.useLog = Ticked(chkUseLog);
    switches.useTrafficLog = Ticked(chkUseTrafficLog);
    switches.quitQuestion = Ticked(chkQuitQuestion);
    SettingsWriteUserSwitches(core_, switches);
    services_.SrvSetSilentModeText();
    // A text that is no whole number (pasted in) counts as the port
    // unchanged: the listener is never handed it.
    if (number) ApplyPort(port);
    closeOwn();
}

void SettingsDialog::ApplyPort(qint32 port) {
    if (port == services_.SrvGetServerPort()) return;
    Texts& t = core_.texts;
    if (services_.MainInitTCP(port)) {
        const QString cr = QStringLiteral("\r");
        Notify(core_, t.LangGetString(12001, {}) + cr + cr + t.LangGetString(12002, {}) + cr + cr +
                          t.LangGetString(12003, {}) + cr + QStringLiteral("    ") + t.LangGetString(12004, {}) + cr +
                          cr + t.LangGetString(12005, {}));
        core_.controls->setServiceEnabled(true);
        services_.SrvMainSaveTCPSettings();
    } else {
        core_.controls->setServiceEnabled(false);
        Notify(core_, t.LangGetString(12006, {}), MsgIcon::Exclamation);
    }
}

void SettingsDialog::cmdCancel_Click() {
    if (running_) return;
    closeOwn();
}
