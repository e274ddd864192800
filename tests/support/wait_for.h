#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

// Runs the event loop until pred holds or the time is up; the result of pred.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
