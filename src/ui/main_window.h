#pragma once
#include "core/window_ports.h"
#include "ui/images.h"

#include <QMainWindow>

struct CoreContext;
class ListPresenter;
class MainLists;
class PrinterSlots;
class QAction;
class QMenu;
class QPushButton;
class QTreeView;
class StatusBarView;
class SystemTray;

// The main window: the printer list, the job list, the service and job-delete
// buttons, the three-panel status bar and the notification-area icon with its
// popup menu. It shows the models of MainLists and reports the operator's
// commands as signals; the server behind them is wired up by whoever owns
// both. The menu bar is there, empty, for the menus. A close request never
// closes it: the program ends by its own quit, not by closing this window.
class frmSrvMain : public QMainWindow, public WindowStatePort, public MainControlsPort {
    Q_OBJECT
public:
    frmSrvMain(CoreContext& core, MainLists& lists, PrinterSlots& printers, QWidget* parent = nullptr);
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

    QTreeView* lvwPrinter = nullptr;
    QTreeView* lvwJob = nullptr;
    QPushButton* cmdService = nullptr;
    QPushButton* cmdDeleteJob = nullptr;
    QPushButton* cmdDeleteAllJob = nullptr;
    StatusBarView* panSB = nullptr;
    QMenu* mnuSTPopupSys = nullptr;
    QAction* mnuSTPopupRestore = nullptr;
    QAction* mnuSTPopupExit = nullptr;
    QAction* mnuSTPopupService = nullptr;

signals:
    // The service button and the notification-area menu's service item.
    void serviceRequested();
    void deleteJobRequested();
    void deleteAllJobsRequested();
    // The notification-area menu's Exit.
    void exitRequested();
    // A double-click on the notification-area icon or its menu's Restore;
    // the window restores itself.
    void restoreRequested();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CoreContext& core_;
    MainLists& lists_;
    PrinterSlots& printers_;
    frmSrvResource frmSrvResource_;
    ListPresenter* printerPresenter_ = nullptr;
    ListPresenter* jobPresenter_ = nullptr;
    SystemTray* tray_ = nullptr;
};
