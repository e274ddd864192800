#pragma once
#include "printers/vendor_jobs.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <set>
#include <thread>

// A recording stand-in for the vendor library. Every call is written down as
// one line in the form "SetParameter(1, 34, 2000)" (texts in quotes, as the
// library received them in Windows-1252), and answered from a script: an
// answer for the exact call line wins, otherwise Open gives the next handle
// (1, 2, ...), GetStatus 0 and every other function 1. Since the table holds
// plain C functions, the fake in use is found through one pointer for the
// process: one fake at a time, called from the test's thread or from the
// worker that runs a call off the window's thread while the test waits.
class ComApiFake {
public:
    ComApiFake();
    ~ComApiFake();
    ComApiFake(const ComApiFake&) = delete;
    ComApiFake& operator=(const ComApiFake&) = delete;

    // The table handed to the code under test; a test may empty an entry to
    // play a library that lacks that function.
    ComApiFunctions functions{};
    ComApiSource source() const;

    void answer(const QString& call, qint32 result) { answers_.insert(call, result); }
    qint32 reply(const QString& call, qint32 fallback) const {
        return answers_.value(call, fallback);
    }

    QStringList calls;
    // The calls made on the thread that made the fake (the window's, in the tests).
    int onWindowThread = 0;
    // The system's number of every thread that made a call: unlike a
    // std::thread::id it is not given again soon after a thread ends.
    std::set<long> threads;
    const std::thread::id windowThread = std::this_thread::get_id();
    qint32 nextHandle = 1;
    // What Printer_GetCounter writes into its five values.
    qint32 counter[5] = {4711, 2, 3, 4, 5};

    static ComApiFake& current();

private:
    QHash<QString, qint32> answers_;
    ComApiFake* previous_;
};
