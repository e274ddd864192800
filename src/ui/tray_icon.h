#pragma once
#include "core/window_ports.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class Log;
class QMenu;
class QWidget;
class frmSrvResource;

// The notification-area icon of the main window (the ST procedures). Each
// procedure traps its own failures: it logs "modSystemTray - ST<name> -
// ERROR " and the description, and returns.
//
// Where the desktop has no notification area, nothing may hide the window,
// or the operator could never get it back: minimising leaves it minimised,
// and the close box minimises it instead of hiding it.
class SystemTray : public QObject, public TrayPort {
    Q_OBJECT
public:
    // The tip holds at most this many characters; a longer one is cut.
    static constexpr int kTipLength = 63;

    SystemTray(QWidget& window, QMenu& popup, Log& log, const frmSrvResource& images, QObject* parent = nullptr);

    // Shows the window and adds the icon, with the window's own icon as its
    // picture; an empty tip stands for the window's caption.
    void STInit(const QString& tip) override;
    void STSetToolTip(const QString& tip) override;
    void STSetIcon(TrayPicture picture) override;
    void STEnd() override;

    // Normal state, in front, shown.
    void STRestore();
    // A click on the icon: a double-click asks for the window to be restored
    // (restoreRequested), the context click opens the popup menu at the
    // mouse; the rest is ignored. Nothing at all while the window is disabled
    // (a dialog is open).
    void STMouseMove(QSystemTrayIcon::ActivationReason reason);
    // The window changed its state: a minimised window goes to the
    // notification area.
    void STResize();
    // The close box: a window in its normal state goes to the notification
    // area; a minimised or maximised one stays as it is.
    void STHide();

    // Whether the desktop has a notification area now. A panel may come or
    // go while the program runs, so it is asked each time it matters.
    bool hasNotificationArea() const { return notificationArea_(); }
    void setNotificationAreaProbe(std::function<bool()> available) { notificationArea_ = std::move(available); }
    void setNotificationArea(bool available) {
        notificationArea_ = [available] { return available; };
    }

    const QSystemTrayIcon& icon() const { return icon_; }

signals:
    void restoreRequested();

private:
    template <typename F>
    void trap(const char* name, F&& step);
    void setTip(const QString& tip);

    QWidget& window_;
    QMenu& popup_;
    Log& log_;
    const frmSrvResource& images_;
    QSystemTrayIcon icon_;
    std::function<bool()> notificationArea_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
};
