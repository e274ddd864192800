#include "ui/owned_dialog.h"

#include <QCloseEvent>

OwnedDialog::OwnedDialog(QWidget* owner) : QDialog(nullptr), owner_(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    if (owner) setWindowIcon(owner->windowIcon());
}

OwnedDialog::~OwnedDialog() { releaseOwner(); }

void OwnedDialog::showOwned() {
    if (owner_) owner_->setEnabled(false);
    show();
    activateWindow();
}

void OwnedDialog::closeOwn() {
    ownClose_ = true;
    // Inside a close request the request itself closes the dialog.
    if (!inCloseRequest_) close();
}

void OwnedDialog::closeEvent(QCloseEvent* event) {
    if (!ownClose_) {
        // The close box or the session's end: the same as Cancel. Cancel
        // refuses only while another command of the dialog still runs.
        inCloseRequest_ = true;
        cmdCancel_Click();
        inCloseRequest_ = false;
    }
    if (!ownClose_) {
        event->ignore();
        return;
    }
    event->accept();
    releaseOwner();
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
