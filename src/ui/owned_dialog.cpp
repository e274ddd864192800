#include "ui/owned_dialog.h"

#include "core/log.h"
#include "printers/vendor_jobs.h"
#include "ui/dialog_parts.h"

#include <QCloseEvent>
#include <QWindow>

void KeepAbove(QWidget& window, QWidget* owner) {
    if (!owner) return;
    QWidget* top = owner->window();
    top->winId();     // both need their native windows for the link
    window.winId();
    if (QWindow* handle = window.windowHandle()) handle->setTransientParent(top->windowHandle());
}

OwnedDialog::OwnedDialog(QWidget* owner) : QDialog(nullptr), owner_(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    if (owner) setWindowIcon(owner->windowIcon());
}

OwnedDialog::~OwnedDialog() { releaseOwner(); }

void OwnedDialog::showOwned() {
    KeepAbove(*this, owner_);
    if (owner_) owner_->setEnabled(false);
    show();
    activateWindow();
}

void OwnedDialog::closeOwn() {
    ownClose_ = true;
    // Inside a close request the request itself closes the dialog.
    if (!inCloseRequest_) close();
}

void OwnedDialog::logCloseFailures(Log& log, const QString& windowName) {
    log_ = &log;
    windowName_ = windowName;
}

void OwnedDialog::closeEvent(QCloseEvent* event) {
    if (!ownClose_) {
        // The close box or the session's end: the same as Cancel. Cancel
        // refuses only while another command of the dialog still runs.
        inCloseRequest_ = true;
        try {
            cmdCancel_Click();
        } catch (...) {
            // Nothing may stop the window from closing; the failure is
            // reported as the close request's own (cancel flag 0, close box 0).
            if (log_)
                log_->LogWrite(windowName_ + QStringLiteral("  - Form_QueryUnload - ERROR 0, 0, ") +
                               CurrentFailure().description());
            ownClose_ = true;
        }
        inCloseRequest_ = false;
    }
    if (!ownClose_) {
        event->ignore();
        return;
    }
    event->accept();
    releaseOwner();
}

void OwnedDialog::showEvent(QShowEvent* event) {
    FitTitle(*this);
    QDialog::showEvent(event);
}

void OwnedDialog::reject() { cmdCancel_Click(); }

void OwnedDialog::releaseOwner() {
    if (!owner_) return;
    QWidget* owner = owner_;
    owner_ = nullptr;
    owner->setEnabled(true);
    owner->activateWindow();
    owner->setFocus(Qt::OtherFocusReason);
}
