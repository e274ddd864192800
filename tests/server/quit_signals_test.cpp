#include "server/quit_signals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

void ProcessEventsFor(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The shut-down yields to the event loop; a signal must not start it again
// from inside itself, and every later signal is one more call.
TEST(QuitOnSignals, EachSignalIsOneCallEvenWhenTheCallYields) {
    int calls = 0;
    int deepest = 0;
    int depth = 0;
    const auto notifier = QuitOnSignals({SIGUSR1, SIGUSR2}, [&] {
        ++calls;
        deepest = std::max(deepest, ++depth);
        ProcessEventsFor(100);
        --depth;
    });
    ASSERT_NE(notifier, nullptr);

    std::raise(SIGUSR1);
    ProcessEventsFor(300);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deepest, 1);

    std::raise(SIGUSR2);
    ProcessEventsFor(300);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(deepest, 1);
}

}  // namespace
