#pragma once
#include "core/window_ports.h"
#include "ui/images.h"
#include "ui/qt_translations.h"

#include <QMainWindow>
#include <QPointer>

struct CoreContext;
class AboutDialog;
class ListPresenter;
class MainLists;
class MainWindowServices;
class PrinterSlots;
class QAction;
class QKeyEvent;
class QMenu;
class QPushButton;
class ReportView;
class SettingsDialog;
class StatusBarView;
class SystemTray;

// The main window: the menu bar, the printer list, the job list, the service
// and job-delete buttons, the three-panel status bar and the notification-area
// icon with its popup menu. It shows the models of MainLists. The commands
// whose work is the window's or the job store's and the dialogs it opens run
// here, through MainWindowServices; the service command, the quit request and
// the printer floor's work are reported as signals, which whoever owns both
// the window and the server connects. A close request never closes it: the
// program ends by its own quit, not by closing this window.
class frmSrvMain : public QMainWindow, public WindowStatePort, public MainControlsPort {
    Q_OBJECT
public:
    frmSrvMain(CoreContext& core, MainLists& lists, PrinterSlots& printers, MainWindowServices& services,
               QWidget* parent = nullptr);
    ~frmSrvMain() override;

    // WindowStatePort.
    WindowState windowState() const override;
    void setWindowState(WindowState state) override;
    void showWindow() override { show(); }
    void hideWindow() override { hide(); }
    void loadResources() override;
    void SetCaptions() override;
    void unloadResources() override;
    ListGeometry listGeometry() const override;

    // MainControlsPort.
    void setServiceCaption(const QString& caption) override;
    void setServiceEnabled(bool enabled) override;
    void setJobDeleteEnabled(bool enabled) override;

    TrayPort& tray();
    SystemTray& systemTray() { return *tray_; }
    const frmSrvResource& images() const { return frmSrvResource_; }

    ReportView* lvwPrinter = nullptr;
    ReportView* lvwJob = nullptr;
    QPushButton* cmdService = nullptr;
    QPushButton* cmdDeleteJob = nullptr;
    QPushButton* cmdDeleteAllJob = nullptr;
    StatusBarView* panSB = nullptr;
    QMenu* mnuSTPopupSys = nullptr;
    QAction* mnuSTPopupRestore = nullptr;
    QAction* mnuSTPopupExit = nullptr;
    QAction* mnuSTPopupService = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuFunction = nullptr;
    QMenu* mnuPrinter = nullptr;
    QAction* mnuPrinterNew = nullptr;
    QAction* mnuPrinterEdit = nullptr;
    QAction* mnuPrinterDelete = nullptr;
    QAction* mnuPrinterUpdateAll = nullptr;
    QAction* mnuPrinterUpdateAllFull = nullptr;
    QAction* mnuSettings = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;

    // The dialogs while they are open; null otherwise.
    SettingsDialog* settingsDialog() const;
    AboutDialog* aboutDialog() const;

signals:
    // The service button and the notification-area menu's service item.
    void serviceRequested();
    // The quit request: File > Exit, the notification-area menu's Exit and
    // Escape in the window.
    void exitRequested();
    // Printer > Delete and Delete on the printer list, between the busy
    // indication and its end: the selected printer's deletion
    // (SrvMainPrinterDelete), which asks its own question.
    void printerDeleteRequested();
    // Printer > Update (F5), and the last step of the full update: the status
    // poll of every printer in use, once (tmrStatus_Timer).
    void updateAllRequested();
    // The first step of Printer > Full update (Ctrl+F5): the serial settings
    // of the serial printers applied again (ReConfigCOMPrinters).
    void reConfigCOMPrintersRequested();
    // A double-click on the notification-area icon or its menu's Restore;
    // the window restores itself.
    void restoreRequested();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // main_window_commands.cpp: the menus and the handlers behind them.
    void CreateMenus();
    void cmdDeleteJob_Click();
    void cmdDeleteAllJob_Click();
    void mnuSettings_Click();
    void mnuPrinterNew_Click();
    void lvwPrinter_DblClick();
    void mnuPrinterDelete_Click();
    void mnuPrinterUpdateAllFull_Click();
    void mnuAbout_Click();
    // Key presses that the window sees before its controls; true when taken.
    bool Form_KeyPress(QKeyEvent* key);
    bool lvwJob_KeyDown(QKeyEvent* key);
    bool lvwPrinter_KeyDown(QKeyEvent* key);

    CoreContext& core_;
    MainLists& lists_;
    PrinterSlots& printers_;
    MainWindowServices& services_;
    frmSrvResource frmSrvResource_;
    ListPresenter* printerPresenter_ = nullptr;
    ListPresenter* jobPresenter_ = nullptr;
    SystemTray* tray_ = nullptr;
    QPointer<SettingsDialog> frmSrvAdj_;
    QPointer<AboutDialog> frmAbout_;
    QtCatalogue qtTexts_;  // Qt's own texts in the language of the program's texts
};
