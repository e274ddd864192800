#pragma once
#include "core/window_ports.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

// A message box that records every box it is asked to show and gives the
// planned answers in order; with no plan left it answers the default button.
class ScriptedMessageBox : public MessageBoxPort {
public:
    QList<MessageBoxRequest> shown;
    std::deque<MsgAnswer> answers;
    // Runs while each box is shown, as the events that a modal box lets in.
    std::function<void(const MessageBoxRequest&)> whileShown;

    MsgAnswer MsgBox(const MessageBoxRequest& request) override {
        shown.append(request);
        if (whileShown) whileShown(request);
        if (!answers.empty()) {
            MsgAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return defaultAnswer(request);
    }

    // The texts of the boxes shown so far, in order.
    QStringList texts() const {
        QStringList all;
        for (const MessageBoxRequest& r : shown) all.append(r.text);
        return all;
    }

    static MsgAnswer defaultAnswer(const MessageBoxRequest& r) {
        switch (r.buttons) {
        case MsgButtons::OK: return MsgAnswer::OK;
        case MsgButtons::OKCancel: return r.defaultButton == 2 ? MsgAnswer::Cancel : MsgAnswer::OK;
        case MsgButtons::YesNo: return r.defaultButton == 2 ? MsgAnswer::No : MsgAnswer::Yes;
        case MsgButtons::YesNoCancel:
            return r.defaultButton == 3 ? MsgAnswer::Cancel
                   : r.defaultButton == 2 ? MsgAnswer::No : MsgAnswer::Yes;
        case MsgButtons::RetryCancel: return r.defaultButton == 2 ? MsgAnswer::Cancel : MsgAnswer::Retry;
        }
        return MsgAnswer::OK;
    }
};

class RecordingBusyPointer : public BusyPointerPort {
public:
    QList<qint16> pointers;
    void SetMousePointer(qint16 code) override { pointers.append(code); }
};
