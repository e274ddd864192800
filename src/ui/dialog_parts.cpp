/*
 * Small helpers from which the dialogs build their controls, button rows and tab order, and
 * through which they show a busy state or a message by way of core.
 */
#include "ui/dialog_parts.h"

#include "core/core_context.h"
#include "core/helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // Qt makes push buttons inside a dialog auto-default unless this is switched off.
    button->setAutoDefault(false);
    return button;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QLabel(caption, parent), name);
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    row->addStretch();
    for (QPushButton* button : buttons) row->addWidget(button);
    return row;
}

void TabChain(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        // Qt links two controls at a time, so a, b, c becomes a to b, then b to c.
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void FitWidth(QLineEdit* box, const QString& sample) {
    // A sample 50 pixels wide gives a box of 66.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(sample) + 16);
}

void ShowBusy(CoreContext& core, bool on) {
    if (on) SetStatusBarText(core, core.texts.LangGetString(10082, QString()), MousePointer::Hourglass);
    else SetStatusBarText(core, QString(), MousePointer::Default);
}

void Notify(CoreContext& core, const QString& text, MsgIcon icon) {
    MessageBoxRequest box;
    box.text = text;
    box.icon = icon;
    box.title = core.g.gsAppTitle;
    core.messageBox->MsgBox(box);
}
