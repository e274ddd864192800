#pragma once
#include <QString>
#include <optional>

// The interfaces through which the lower floors reach the operator's window.
// ui/ implements them with QMessageBox and the override cursor; tests answer
// them from a script (tests/support/scripted_ports.h).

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
