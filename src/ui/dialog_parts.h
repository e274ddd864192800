#pragma once
#include "core/window_ports.h"

#include <QLatin1String>
#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
struct CoreContext;

// The building blocks the dialogs share. Controls carry their program names
// as object names, so that captions, tests and the tab order find them.

// Gives a control its program name and hands it back.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A button that Enter in another control does not press: the dialogs act
// only on the button the operator chose.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption);
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& caption);
// The buttons at the right of a row, in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

// Tab moves through the controls in the order given.
void TabChain(std::initializer_list<QWidget*> order);
// A box just wide enough for the sample text in its own font, with room for
// its frame; for boxes whose longest entry is known.
void FitWidth(QLineEdit* box, const QString& sample);

// The width a window needs for its whole title in the title bar: the title
// in the bold title font, with room for the window's icon and its buttons.
int TitleBarWidth(const QWidget& window);
// Widens a dialog whose layout fixes its size so that its title is whole;
// again after the title changed. Dialogs call it when they are shown.
void FitTitle(QWidget& dialog);

// A command's busy indication: the hourglass with the busy text, and
// back to the default pointer. Either way it yields to the event loop.
void ShowBusy(CoreContext& core, bool on);

// A box the operator only acknowledges: the text with the icon, the
// program's title and an OK button. It is modal and yields to the event loop
// until it is answered.
void Notify(CoreContext& core, const QString& text, MsgIcon icon = MsgIcon::Information);
