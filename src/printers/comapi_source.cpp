/*
 * Loads the vendor library under a mutex at the first request and hands out its function table;
 * source() wraps that same path.
 */
#include "printers/comapi_source.h"

#include "core/error.h"
#include "platform/comapi/comapi_loader.h"

LoadedComApi::LoadedComApi(QString folder) : folder_(std::move(folder)) {}

LoadedComApi::~LoadedComApi() = default;

const ComApiFunctions& LoadedComApi::functions() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!library_) {
        try {
            library_ = ComApiLibrary::Load(folder_);
        } catch (const ComApiLoadError& e) {
            throw Failure(e.number(), e.description());
        }
    }
    // Used after the lock ends, which works because library_ is not replaced once set.
    return library_->functions();
}

ComApiSource LoadedComApi::source() {
    return [this]() -> const ComApiFunctions& { return functions(); };
}
