#include "ui/message_box.h"

#include "ui/owned_dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace {

struct Choice {
    QMessageBox::StandardButton button;
    MsgAnswer answer;
};

// The order matters: defaultButton counts along this list, so 3 with YesNoCancel means Cancel. A
// value outside the enum gets a single OK.
std::vector<Choice> Buttons(MsgButtons buttons) {
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case MsgButtons::OK: return {{B::Ok, MsgAnswer::OK}};
    case MsgButtons::OKCancel: return {{B::Ok, MsgAnswer::OK}, {B::Cancel, MsgAnswer::Cancel}};
    case MsgButtons::YesNo: return {{B::Yes, MsgAnswer::Yes}, {B::No, MsgAnswer::No}};
    case MsgButtons::YesNoCancel:
        return {{B::Yes, MsgAnswer::Yes}, {B::No, MsgAnswer::No}, {B::Cancel, MsgAnswer::Cancel}};
    case MsgButtons::RetryCancel: return {{B::Retry, MsgAnswer::Retry}, {B::Cancel, MsgAnswer::Cancel}};
    }
    return {{B::Ok, MsgAnswer::OK}};
}

QMessageBox::Icon Icon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The window a box belongs to: the open dialog or the main window the
// operator works in, else the first shown window of the program.
QWidget* BoxOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow() && !qobject_cast<QMenu*>(top)) return top;
    return nullptr;
}

}  // namespace

MsgAnswer QtMessageBox::MsgBox(const MessageBoxRequest& request) {
    QMessageBox box;
    // The texts separate their lines with a carriage return alone.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(Icon(request.icon));
    box.setWindowTitle(request.title ? *request.title : QGuiApplication::applicationDisplayName());
    const std::vector<Choice> choices = Buttons(request.buttons);
    QMessageBox::StandardButtons all;
    for (const Choice& c : choices)
        all |= c.button;
    box.setStandardButtons(all);
    const size_t index = size_t(qBound(1, request.defaultButton, int(choices.size())) - 1);
    box.setDefaultButton(choices[index].button);
    // Escape answers Cancel where there is one, else the only button.
    for (const Choice& c : choices)
        if (c.answer == MsgAnswer::Cancel || choices.size() == 1)
            box.setEscapeButton(c.button);
    // Application-modal (exec) and above its window, so it can neither be
    // lost behind the main window nor get a taskbar entry of its own.
    KeepAbove(box, BoxOwner());
    const int result = box.exec();
    for (const Choice& c : choices)
        if (result == c.button)
            return c.answer;
    return choices[index].answer;
}

// Takes the wait cursor back if the object goes away while busy.
QtBusyPointer::~QtBusyPointer() {
    if (busy_)
        QGuiApplication::restoreOverrideCursor();
}

void QtBusyPointer::SetMousePointer(qint16 code) {
    const bool busy = code == MousePointer::Hourglass;
    // Qt stacks override cursors, so only a change may act: two Hourglass calls push one cursor,
    // and the next other code pops it.
    if (busy == busy_)
        return;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    busy_ = busy;
}
