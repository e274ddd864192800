#include "ui/tray_icon.h"

#include "core/db_failure.h"
#include "core/log.h"
#include "ui/images.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

SystemTray::SystemTray(QWidget& window, QMenu& popup, Log& log, const frmSrvResource& images, QObject* parent)
    : QObject(parent), window_(window), popup_(popup), log_(log), images_(images) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &SystemTray::STMouseMove);
}

template <typename F>
void SystemTray::trap(const char* name, F&& step) {
    // The description is fetched inside the handler because CaughtErrorDescription gets no
    // argument and depends on the exception being handled. A return within a step leaves only that
    // step.
    try {
        step();
    } catch (...) {
        log_.LogWrite(QStringLiteral("modSystemTray - ") + QLatin1String(name) + QStringLiteral(" - ERROR ") +
                      CaughtErrorDescription());
    }
}

// Has no trap of its own, so a failure is logged under the procedure that called it. The cut also
// applies to a caption standing in for an empty tip.
void SystemTray::setTip(const QString& tip) {
    icon_.setToolTip((tip.isEmpty() ? window_.windowTitle() : tip).left(kTipLength));
}

void SystemTray::STInit(const QString& tip) {
    trap("STInit", [&] {
        window_.show();
        window_.update();
        // The picture is set before show(), since Qt does not display a tray icon that has none.
        icon_.setIcon(window_.windowIcon());
        setTip(tip);
        icon_.show();
    });
}

void SystemTray::STSetToolTip(const QString& tip) {
    trap("STSetToolTip", [&] { setTip(tip); });
}

void SystemTray::STSetIcon(TrayPicture picture) {
    trap("STSetIcon", [&] {
        icon_.setIcon(QIcon(images_.picService32[picture == TrayPicture::ServiceStarted ? 1 : 2]));
    });
}

void SystemTray::STEnd() {
    trap("STEnd", [&] { icon_.hide(); });
}

void SystemTray::STRestore() {
    trap("STRestore", [&] {
        // Clears just these two bits; other state, such as full screen, is kept.
        window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        window_.show();
        window_.raise();
        window_.activateWindow();
    });
}

void SystemTray::STMouseMove(QSystemTrayIcon::ActivationReason reason) {
    trap("STMouseMove", [&] {
        if (!window_.isEnabled()) return;
        if (reason == QSystemTrayIcon::DoubleClick) {
            emit restoreRequested();
        } else if (reason == QSystemTrayIcon::Context) {
            // Not exec(): a nested event loop here would let every other
            // handler run while this one waits for the operator.
            window_.activateWindow();
            popup_.popup(QCursor::pos());
        }
    });
}

void SystemTray::STResize() {
    trap("STResize", [&] {
        if (window_.isMinimized() && hasNotificationArea()) window_.hide();
    });
}

void SystemTray::STHide() {
    trap("STHide", [&] {
        if (window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
        if (hasNotificationArea()) window_.hide();
        else window_.showMinimized();
    });
}
