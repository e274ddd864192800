#pragma once
#include "printers/vendor_jobs.h"

#include <QString>
#include <memory>
#include <mutex>

class ComApiLibrary;

// The vendor library in the program folder as the printer jobs reach it:
// loaded at its first use and then kept for the life of this object. A
// library that cannot be loaded is a Failure of the call that needed it, and
// the next call tries again, so that a library installed while the server
// runs is taken up. Safe to use from several threads.
class LoadedComApi {
public:
    explicit LoadedComApi(QString folder);
    ~LoadedComApi();
    LoadedComApi(const LoadedComApi&) = delete;
    LoadedComApi& operator=(const LoadedComApi&) = delete;

    const ComApiFunctions& functions();
    // A source for VendorJobs and PrinterConfiguration; it must not outlive
    // this object.
    ComApiSource source();

private:
    QString folder_;
    std::mutex mutex_;
    std::unique_ptr<ComApiLibrary> library_;
};
