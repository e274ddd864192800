/*
 * Checks what a user sees of a message box request and which answer comes back for the pressed
 * button, using real QMessageBox windows. MsgBox returns only after the box has closed, so Answer
 * queues a callback first; that callback finds the active modal box, lets the test read it and
 * then presses a button. The last test covers the busy pointer, whose state is read from the
 * application's override cursor. Display name and cursor are shared by the whole process.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Runs f on the box once it is shown, then presses the button given.
MsgAnswer Answer(const MessageBoxRequest& request, std::function<QMessageBox::StandardButton(QMessageBox&)> f) {
    // The timer must be queued before MsgBox is called, because that call blocks. With a delay of
    // 0 it fires when the box's own event loop starts to run.
    QTimer::singleShot(0, [f] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QMessageBox::StandardButton press = f(*box);
        // A box without the asked button gives null here; rejecting it ends the blocking call, so
        // the test fails on its answer instead of hanging.
        if (QAbstractButton* b = box->button(press))
            b->click();
        else
            box->reject();
    });
    return QtMessageBox().MsgBox(request);
}

TEST(QtMessageBox, ShowsTextIconButtonsDefaultAndTitle) {
    MessageBoxRequest request;
    request.text = QStringLiteral("Vill du radera?\rJa eller nej.");
    request.buttons = MsgButtons::YesNo;
    request.icon = MsgIcon::Question;
    // Counted from 1: with YesNo, 2 means No, which the last check compares with the box's own No
    // button.
    request.defaultButton = 2;
    request.title = QStringLiteral("Kevra - Printerserver");
    QString text, title;
    QMessageBox::Icon icon{};
    QMessageBox::StandardButtons buttons;
    QAbstractButton* def = nullptr;
    QAbstractButton* no = nullptr;
    MsgAnswer answer = Answer(request, [&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        icon = box.icon();
        buttons = box.standardButtons();
        def = box.defaultButton();
        no = box.button(QMessageBox::No);
        return QMessageBox::Yes;
    });
    EXPECT_EQ(answer, MsgAnswer::Yes);
    // A carriage return in the request arrives as a line feed in the box.
    EXPECT_EQ(text, QStringLiteral("Vill du radera?\nJa eller nej."));
    EXPECT_EQ(title, QStringLiteral("Kevra - Printerserver"));
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(def, no);
}

TEST(QtMessageBox, GivesTheAnswerOfEachButtonAndTheDefaultTitle) {
    const QString before = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QStringLiteral("QelServer"));
    struct Case {
        MsgButtons buttons;
        QMessageBox::StandardButton press;
        MsgAnswer answer;
    } cases[] = {
        {MsgButtons::OK, QMessageBox::Ok, MsgAnswer::OK},
        {MsgButtons::OKCancel, QMessageBox::Cancel, MsgAnswer::Cancel},
        {MsgButtons::YesNoCancel, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::RetryCancel, QMessageBox::Retry, MsgAnswer::Retry},
    };
    for (const Case& c : cases) {
        MessageBoxRequest request;
        request.text = QStringLiteral("x");
        request.buttons = c.buttons;
        QString title;
        EXPECT_EQ(Answer(request, [&](QMessageBox& box) { title = box.windowTitle(); return c.press; }), c.answer);
        // The request leaves its title unset, so the application's display name is shown.
        EXPECT_EQ(title, QStringLiteral("QelServer"));
    }
    QApplication::setApplicationDisplayName(before);
}

TEST(QtBusyPointer, HourglassIsAnOverrideCursorUntilTheDefaultComesBack) {
    {
        QtBusyPointer pointer;
        pointer.SetMousePointer(MousePointer::Hourglass);
        pointer.SetMousePointer(MousePointer::Hourglass);  // not stacked
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        pointer.SetMousePointer(MousePointer::Default);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // Left on Hourglass on purpose, so that the end of the scope has a cursor to release.
        pointer.SetMousePointer(MousePointer::Hourglass);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // released with the pointer
}

}  // namespace
