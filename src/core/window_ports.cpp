/*
 * Stands in for an operator's window: message boxes are answered at once from the request, and
 * each accessor hands out one shared object, built at its first call and kept until the program
 * ends.
 */
#include "core/window_ports.h"

MsgAnswer NoMessageBox::MsgBox(const MessageBoxRequest& request) {
    // Zero or a negative number counts as the first button; in a two-button box, 2 and above pick
    // the second, so YesNo with 3 gives No.
    const bool first = request.defaultButton <= 1;
    switch (request.buttons) {
    case MsgButtons::OK: return MsgAnswer::OK;
    case MsgButtons::OKCancel: return first ? MsgAnswer::OK : MsgAnswer::Cancel;
    case MsgButtons::YesNo: return first ? MsgAnswer::Yes : MsgAnswer::No;
    case MsgButtons::YesNoCancel:
        return request.defaultButton <= 1 ? MsgAnswer::Yes
               : request.defaultButton == 2 ? MsgAnswer::No
                                            : MsgAnswer::Cancel;
    case MsgButtons::RetryCancel: return first ? MsgAnswer::Retry : MsgAnswer::Cancel;
    }
    return MsgAnswer::OK;
}

MessageBoxPort& NoMessageBoxPort() {
    static NoMessageBox port;
    return port;
}
BusyPointerPort& NoBusyPointerPort() {
    static NoBusyPointer port;
    return port;
}
TrayPort& NoTrayPort() {
    static NoTray port;
    return port;
}
MainControlsPort& NoMainControlsPort() {
    static NoControls port;
    return port;
}
// NoWindow remembers the state set on it, so all callers of this accessor see the last one set.
WindowStatePort& NoWindowStatePort() {
    static NoWindow port;
    return port;
}
