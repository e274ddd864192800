#pragma once
#include <QString>
#include <optional>

// The interfaces through which the lower floors reach the operator's window.
// ui/ implements them with QMessageBox, the override cursor, the tray icon and
// the main window; tests answer them from a script
// (tests/support/scripted_ports.h). Each has a do-nothing form, which the
// core context holds until a window is attached, so that no caller tests for
// a missing window and none behaves differently without one.

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgAnswer { OK, Cancel, Yes, No, Retry };

struct MessageBoxRequest {
    QString text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 1;          // 1, 2 or 3: which of the buttons is the default
    std::optional<QString> title;   // none: the platform's default title
};

class MessageBoxPort {
public:
    virtual ~MessageBoxPort() = default;
    // Modal: the caller waits for the answer (the event loop runs meanwhile).
    virtual MsgAnswer MsgBox(const MessageBoxRequest& request) = 0;
};

// Mouse pointer codes the program uses.
namespace MousePointer {
constexpr qint16 Default = 0;
constexpr qint16 Hourglass = 11;
}  // namespace MousePointer

class BusyPointerPort {
public:
    virtual ~BusyPointerPort() = default;
    virtual void SetMousePointer(qint16 code) = 0;
};

// The service pictures of the notification-area icon.
enum class TrayPicture { ServiceStarted, ServiceStopped };

// The notification-area icon (the ST procedures that the lower floors call).
class TrayPort {
public:
    virtual ~TrayPort() = default;
    // Adds the icon with a tip; an empty tip stands for the window's caption.
    virtual void STInit(const QString& tip) = 0;
    virtual void STSetToolTip(const QString& tip) = 0;
    virtual void STSetIcon(TrayPicture picture) = 0;
    virtual void STEnd() = 0;
};

// What the lower floors do to the main window itself.
enum class WindowState { Normal, Minimized, Maximized };

// Where the two lists stand in the main window, in twips: the printer list's
// left edge and width, and the job list's width. The columns and the status
// panels are sized from them once, at start-up.
struct ListGeometry {
    double printerListLeft = 0;
    double printerListWidth = 0;
    double jobListWidth = 0;
};

class WindowStatePort {
public:
    virtual ~WindowStatePort() = default;
    virtual WindowState windowState() const = 0;
    virtual void setWindowState(WindowState state) = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    // Start-up's building of the window: the pictures (keyed by the status
    // words, which must be loaded first), the window icon and the printer
    // list's small images; then the translation of the window's captions,
    // once the language is known.
    virtual void loadResources() = 0;
    virtual void SetCaptions() = 0;
    // Shut-down: the pictures are let go.
    virtual void unloadResources() = 0;
    virtual ListGeometry listGeometry() const = 0;
};

// The main window's own controls that the service, start-up and shut-down
// switch: the service button (its caption is also the caption of the
// notification-area menu's service item) and the two job-delete buttons.
class MainControlsPort {
public:
    virtual ~MainControlsPort() = default;
    virtual void setServiceCaption(const QString& caption) = 0;
    virtual void setServiceEnabled(bool enabled) = 0;
    virtual void setJobDeleteEnabled(bool enabled) = 0;
};

// No window: a box is answered with its default button, the rest does nothing.
class NoMessageBox : public MessageBoxPort {
public:
    MsgAnswer MsgBox(const MessageBoxRequest& request) override;
};
class NoBusyPointer : public BusyPointerPort {
public:
    void SetMousePointer(qint16) override {}
};
class NoTray : public TrayPort {
public:
    void STInit(const QString&) override {}
    void STSetToolTip(const QString&) override {}
    void STSetIcon(TrayPicture) override {}
    void STEnd() override {}
};
class NoWindow : public WindowStatePort {
public:
    WindowState windowState() const override { return state_; }
    void setWindowState(WindowState state) override { state_ = state; }
    void showWindow() override {}
    void hideWindow() override {}
    void loadResources() override {}
    void SetCaptions() override {}
    void unloadResources() override {}
    ListGeometry listGeometry() const override { return {}; }

private:
    WindowState state_ = WindowState::Normal;
};

class NoControls : public MainControlsPort {
public:
    void setServiceCaption(const QString&) override {}
    void setServiceEnabled(bool) override {}
    void setJobDeleteEnabled(bool) override {}
};

// The do-nothing forms, shared by every context that has no window.
MessageBoxPort& NoMessageBoxPort();
BusyPointerPort& NoBusyPointerPort();
TrayPort& NoTrayPort();
WindowStatePort& NoWindowStatePort();
MainControlsPort& NoMainControlsPort();
