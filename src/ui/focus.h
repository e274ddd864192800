#pragma once

class QWidget;

// True when the control itself is visible and enabled; its container's state
// is not considered.
bool CtlCanFocus(const QWidget* control);
