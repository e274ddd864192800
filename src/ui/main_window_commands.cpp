// The main window's menus and the handlers of its commands, keys and window
// events.
#include "core/core_context.h"
#include "core/report_list.h"
#include "core/strings.h"
#include "server/job_store.h"
#include "server/main_lists.h"
#include "ui/about_dialog.h"
#include "ui/dialog_parts.h"
#include "ui/focus.h"
#include "ui/main_window.h"
#include "ui/owned_dialog.h"
#include "ui/main_window_services.h"
#include "ui/printer_dialog.h"
#include "ui/settings_dialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include "ui/main_window_views.h"

namespace {

// Shift, Ctrl or Alt held: the keys then mean something else to the lists.
bool Plain(const QKeyEvent* key) {
    return !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// The keys that type carriage return and escape: Ctrl with Enter types a line
// feed, and Alt or Ctrl with Escape belongs to the desktop.
bool TypesCharacter(const QKeyEvent* key, std::initializer_list<int> keys) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    for (int k : keys)
        if (key->key() == k) return true;
    return false;
}

}  // namespace

void frmSrvMain::CreateMenus() {
    QMenuBar* bar = menuBar();
    mnuFile = bar->addMenu(QStringLiteral("#£12086#&Arkiv"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("#£12087#&Avsluta"));

    mnuFunction = bar->addMenu(QStringLiteral("#£12088#&Funktioner"));
    mnuFunction->setObjectName(QStringLiteral("mnuFunction"));
    mnuPrinter = mnuFunction->addMenu(QStringLiteral("#£12089#&Skrivare"));
    mnuPrinter->setObjectName(QStringLiteral("mnuPrinter"));
    mnuPrinterNew = mnuPrinter->addAction(QStringLiteral("#£12090#&Ny"));
    mnuPrinterNew->setShortcut(Qt::Key_F3);
    mnuPrinterEdit = mnuPrinter->addAction(QStringLiteral("#£12091#&Ändra"));
    mnuPrinterDelete = mnuPrinter->addAction(QStringLiteral("#£12092#&Ta Bort"));
    mnuPrinter->addSeparator();
    mnuPrinterUpdateAll = mnuPrinter->addAction(QStringLiteral("#£12093#&Uppdatera"));
    mnuPrinterUpdateAll->setShortcut(Qt::Key_F5);
    mnuPrinterUpdateAllFull = mnuPrinter->addAction(QStringLiteral("#£12094#&Fullständig uppdatering"));
    mnuPrinterUpdateAllFull->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    mnuFunction->addSeparator();
    mnuSettings = mnuFunction->addAction(QStringLiteral("#£12095#&Inställningar"));

    mnuHelp = bar->addMenu(QStringLiteral("#£12096#&Hjälp"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("#£12097#&Om Kevra..."));
    mnuAbout->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));

    connect(mnuExit, &QAction::triggered, this, &frmSrvMain::exitRequested);
    connect(mnuPrinterNew, &QAction::triggered, this, &frmSrvMain::mnuPrinterNew_Click);
    connect(mnuPrinterEdit, &QAction::triggered, this, &frmSrvMain::lvwPrinter_DblClick);
    connect(mnuPrinterDelete, &QAction::triggered, this, &frmSrvMain::mnuPrinterDelete_Click);
    // The poll runs at once; the status timer keeps its own rhythm.
    connect(mnuPrinterUpdateAll, &QAction::triggered, this, &frmSrvMain::updateAllRequested);
    connect(mnuPrinterUpdateAllFull, &QAction::triggered, this, &frmSrvMain::mnuPrinterUpdateAllFull_Click);
    connect(mnuSettings, &QAction::triggered, this, &frmSrvMain::mnuSettings_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmSrvMain::mnuAbout_Click);
}

SettingsDialog* frmSrvMain::settingsDialog() const { return frmSrvAdj_; }
AboutDialog* frmSrvMain::aboutDialog() const { return frmAbout_; }

void frmSrvMain::cmdDeleteJob_Click() {
    ShowBusy(core_, true);
    services_.jobs().SrvMainDeleteJob();
    ShowBusy(core_, false);
}

void frmSrvMain::cmdDeleteAllJob_Click() {
    ShowBusy(core_, true);
    services_.jobs().SrvMainDeleteAllJobs();
    ShowBusy(core_, false);
}

void frmSrvMain::mnuSettings_Click() {
    Globals& g = core_.g;
    if (g.gbServiceStarted) {
        // Asked in silent mode too: it is the operator's own command.
        MessageBoxRequest box;
        box.text = core_.texts.LangGetString(12016, QString()) + QChar(13) + core_.texts.LangGetString(12017, QString());
        box.buttons = MsgButtons::YesNo;
        box.icon = MsgIcon::Question;
        box.defaultButton = 1;
        box.title = g.gsAppTitle;
        if (core_.messageBox->MsgBox(box) != MsgAnswer::Yes) return;
        services_.SrvStopService();
        g.gbServiceStarted = false;
        services_.SrvShowServiceStopped();
        setJobDeleteEnabled(true);
    }
    // The dialog disables this window while it is open and enables it again
    // when it closes; the service stays stopped afterwards.
    if (!frmSrvAdj_) frmSrvAdj_ = new SettingsDialog(core_, services_.settingsDialogServices(), this);
    frmSrvAdj_->showOwned();
}

void frmSrvMain::mnuPrinterNew_Click() { PrinterDialog::SrvPrinterNew(services_.printerDialogDeps(), this); }

void frmSrvMain::lvwPrinter_DblClick() {
    const ReportList& list = lists_.lvwPrinter;
    const int row = list.selected();
    const qint32 number = row < 0 ? -1 : NullToLong(list.row(row).tag, -1);
    PrinterDialog::SrvPrinterEdit(services_.printerDialogDeps(), this, number);
}

void frmSrvMain::mnuPrinterDelete_Click() {
    ShowBusy(core_, true);
    emit printerDeleteRequested();
    ShowBusy(core_, false);
}

void frmSrvMain::mnuPrinterUpdateAllFull_Click() {
    ShowBusy(core_, true);
    emit reConfigCOMPrintersRequested();
    emit updateAllRequested();
    ShowBusy(core_, false);
}

void frmSrvMain::mnuAbout_Click() {
    // Modeless: the main window stays usable; the box stays above it.
    if (!frmAbout_) frmAbout_ = new AboutDialog(core_);
    KeepAbove(*frmAbout_, this);
    frmAbout_->show();
    frmAbout_->raise();
    frmAbout_->activateWindow();
}

bool frmSrvMain::Form_KeyPress(QKeyEvent* key) {
    if (!TypesCharacter(key, {Qt::Key_Escape})) return false;
    emit exitRequested();
    return true;
}

bool frmSrvMain::lvwJob_KeyDown(QKeyEvent* key) {
    if (key->key() != Qt::Key_Delete || !Plain(key)) return false;
    // The key follows the button: while the service runs it does nothing,
    // and it never reaches the list.
    if (cmdDeleteJob->isEnabled()) cmdDeleteJob_Click();
    return true;
}

bool frmSrvMain::lvwPrinter_KeyDown(QKeyEvent* key) {
    if (key->key() == Qt::Key_Delete && Plain(key)) {
        mnuPrinterDelete_Click();
        return true;
    }
    if (TypesCharacter(key, {Qt::Key_Return, Qt::Key_Enter})) {
        lvwPrinter_DblClick();
        return true;
    }
    return false;
}

bool frmSrvMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (Form_KeyPress(key)) return true;
        if (watched == lvwJob) return lvwJob_KeyDown(key);
        if (watched == lvwPrinter) return lvwPrinter_KeyDown(key);
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == lvwPrinter->viewport() &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The press before it has selected the row under the mouse.
        lvwPrinter_DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmSrvMain::keyPressEvent(QKeyEvent* event) {
    if (!Form_KeyPress(event)) QMainWindow::keyPressEvent(event);
}

bool frmSrvMain::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate && CtlCanFocus(lvwPrinter)) lvwPrinter->setFocus();
    return handled;
}
