#pragma once
#include <QSocketNotifier>
#include <functional>
#include <initializer_list>
#include <memory>

// Makes each of the given signals a call of quit on the thread that runs the
// event loop. The signal handler only writes a byte to a pipe; the notifier
// returned watches the pipe's other end and calls quit from the loop, where
// the shut-down may do anything. Set up once per program, and quit is called
// for as long as the notifier lives. Null when the pipe cannot be made.
std::unique_ptr<QSocketNotifier> QuitOnSignals(std::initializer_list<int> signalNumbers,
                                               std::function<void()> quit);
