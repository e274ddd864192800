#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

// Runs the event loop until pred holds or the time is up; the result of pred.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; what we wait
        // for often comes from another thread or process, so a short sleep
        // keeps the wait from taking a core from it.
        QThread::msleep(1);
    }
    return true;
}
