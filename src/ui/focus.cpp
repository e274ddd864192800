/*
 * Asks Qt for the control's state relative to its direct parent, or for its own flags when it has
 * none.
 */
#include "ui/focus.h"

#include <QWidget>

bool CtlCanFocus(const QWidget* control) {
    if (!control)
        return false;
    const QWidget* parent = control->parentWidget();
    if (!parent)
        return !control->isHidden() && control->isEnabled();
    return control->isVisibleTo(parent) && control->isEnabledTo(parent);
}
