#include "server/quit_signals.h"

#include <csignal>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
    const char c = 1;
    (void)!write(gSignalPipe[1], &c, 1);
}

}  // namespace

std::unique_ptr<QSocketNotifier> QuitOnSignals(std::initializer_list<int> signalNumbers,
                                               std::function<void()> quit) {
    if (pipe(gSignalPipe) != 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [quit = std::move(quit)] {
        // Taken off the pipe first: the shut-down yields, and an unread byte
        // would run it again from inside itself.
        char c;
        (void)!read(gSignalPipe[0], &c, 1);
        quit();
    });
    for (int number : signalNumbers) std::signal(number, OnQuitSignal);
    return notifier;
}
