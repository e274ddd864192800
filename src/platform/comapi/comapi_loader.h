#pragma once
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/comapi/comapi32.h"

class QLibrary;

// Why the vendor library could not be used: a number and a description in
// the style of the run-time's own errors. The printers side turns it into
// its Failure.
class ComApiLoadError : public std::exception {
public:
    ComApiLoadError(int32_t number, QString description)
        : number_(number), description_(std::move(description)),
          what_(description_.toStdString()) {}
    int32_t number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int32_t number_;
    QString description_;
    std::string what_;
};

namespace ComApiLoadErrorNumber {
constexpr int32_t LoadFailed = 48;          // the file is there but does not load
constexpr int32_t FileNotFound = 53;        // no library in the folder
constexpr int32_t EntryPointMissing = 453;  // one of the twelve names is missing
}  // namespace ComApiLoadErrorNumber

// The library's file name in a folder: libcomapi32.so here, comapi32.dll on Windows.
QString ComApiLibraryFileName();

// The vendor library, loaded from a folder at run time so that another build
// of the twelve functions can stand in its place. The table stays valid for
// as long as this object lives.
class ComApiLibrary {
public:
    // Throws ComApiLoadError when the file is missing, does not load, or
    // lacks one of the twelve names.
    static std::unique_ptr<ComApiLibrary> Load(const QString& folder);
    ~ComApiLibrary();
    ComApiLibrary(const ComApiLibrary&) = delete;
    ComApiLibrary& operator=(const ComApiLibrary&) = delete;

    const ComApiFunctions& functions() const { return functions_; }
    QString filePath() const;

private:
    explicit ComApiLibrary(std::unique_ptr<QLibrary> library);

    std::unique_ptr<QLibrary> library_;
    ComApiFunctions functions_{};
};
