#pragma once
#include <QDialog>
#include <QPointer>

class Log;
class QCloseEvent;

// Keeps a top-level window above owner's window and out of the taskbar:
// owner's window becomes its transient parent. Nothing when owner is null.
void KeepAbove(QWidget& window, QWidget* owner);

// A modeless dialog that keeps its owner window disabled while it is open.
// The owner is not the dialog's Qt parent: disabling a parent would disable
// the dialog with it. Every way out (the dialog's own close, Cancel, Escape,
// the close box, the session ending) enables the owner again and gives it the
// focus. The dialog stays above its owner (see KeepAbove) and carries the
// owner's icon. The dialog deletes itself when it closes.
class OwnedDialog : public QDialog {
    Q_OBJECT
public:
    explicit OwnedDialog(QWidget* owner);
    ~OwnedDialog() override;

    // Disables the owner and shows the dialog without waiting for it.
    void showOwned();

protected:
    // The dialog's Cancel: Escape and the close box run it; it ends with closeOwn().
    virtual void cmdCancel_Click() = 0;
    // The program's own close, after OK or Cancel: runs no Cancel.
    void closeOwn();
    // A failure of Cancel run by a close request is logged as
    // "<windowName>  - Form_QueryUnload - ERROR 0, 0, <description>" and
    // the dialog closes all the same; without this it closes silently.
    void logCloseFailures(Log& log, const QString& windowName);

    void closeEvent(QCloseEvent* event) override;
    // Wide enough for the whole title, whatever the caller made it.
    void showEvent(QShowEvent* event) override;
    // Escape, wherever the focus is.
    void reject() override;

private:
    void releaseOwner();

    QPointer<QWidget> owner_;
    Log* log_ = nullptr;
    QString windowName_;
    bool ownClose_ = false;
    bool inCloseRequest_ = false;
};

// Blocks a second command while one runs: a busy indication yields to the
// event loop, where a further click could otherwise start the same work again.
class CommandGuard {
public:
    explicit CommandGuard(bool& running) : running_(running), entered_(!running) { running_ = true; }
    ~CommandGuard() {
        if (entered_) running_ = false;
    }
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;
    // False when another command of the same dialog is still running.
    explicit operator bool() const { return entered_; }

private:
    bool& running_;
    bool entered_;
};
