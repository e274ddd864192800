#pragma once
#include "core/window_ports.h"

// The message boxes and the busy pointer of the real window.
class QtMessageBox : public MessageBoxPort {
public:
    MsgAnswer MsgBox(const MessageBoxRequest& request) override;
};

// The hourglass is an override cursor; any other code restores the normal one.
class QtBusyPointer : public BusyPointerPort {
public:
    ~QtBusyPointer() override;
    void SetMousePointer(qint16 code) override;

private:
    bool busy_ = false;
};
