/*
 * Creates the dialogs' named controls and rows, and works out widths from font measurements so
 * that sample texts and window titles are shown whole. ShowBusy() and Notify() go through
 * CoreContext instead, to the status bar and the message box. FitTitle() can be repeated on a
 * dialog because it notes the place of its spacer as a property of that dialog.
 */
#include "ui/dialog_parts.h"

#include "core/core_context.h"
#include "core/helpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QLabel(caption, parent), name);
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons) row->addWidget(button);
    return row;
}

void TabChain(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void FitWidth(QLineEdit* box, const QString& sample) {
    // A sample 80 pixels wide gives a box of 96.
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

namespace {
// The title bar's icon, its three buttons and the margins around them, as
// the common desktops draw them.
constexpr int kTitleBarFurniture = 136;
const char* const kTitleSpacer = "kevraTitleSpacer";
}  // namespace

int TitleBarWidth(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleBarFurniture;
}

void FitTitle(QWidget& dialog) {
    QLayout* layout = dialog.layout();
    if (!layout) {
        // The minimum only grows here: 300 with a title of 420 becomes 420, and a later title of
        // 250 leaves it there.
        dialog.setMinimumWidth(std::max(dialog.minimumWidth(), TitleBarWidth(dialog)));
        return;
    }
    // A spacer as wide as the title keeps the layout (which may fix the
    // dialog's size) from making it narrower.
    // The spacer's place in the layout, counted from 1, once it is there.
    const int place = dialog.property(kTitleSpacer).toInt();
    // An unset property reads as 0, so the first call finds no spacer. With five items in the
    // layout the new one becomes the sixth and 6 is stored; the next call finds it at index 5 and
    // only resizes it.
    QSpacerItem* spacer = place >= 1 && place <= layout->count() ? layout->itemAt(place - 1)->spacerItem() : nullptr;
    if (!spacer) {
        spacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addItem(spacer);
        dialog.setProperty(kTitleSpacer, layout->count());
    }
    spacer->changeSize(TitleBarWidth(dialog), 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A spacer resized after it was added counts only once the layout is invalidated.
    layout->invalidate();
    layout->activate();
}
