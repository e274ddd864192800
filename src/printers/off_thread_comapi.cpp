#include "printers/off_thread_comapi.h"

#include <QEventLoop>
#include <QMetaObject>
#include <memory>
#include <thread>

namespace {

// The library whose calls are being forwarded; set each time the table is
// handed out, read by the forwarding functions on the window's thread.
const ComApiFunctions* gLibrary = nullptr;

template <typename Call>
int32_t OffThread(Call call) {
    int32_t result = 0;
    // Taken here, on the window's thread, before anything else may run.
    const ComApiFunctions* library = gLibrary;
    QEventLoop loop;
    // A plain thread, joined: the join is what orders the worker's writes
    // before the reads here, and nothing of the thread outlives it.
    std::thread worker([&result, &call, &loop, library] {
        result = call(*library);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result;
}

int32_t Open(const char* port, const char* settings, const char* mode) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_Open(port, settings, mode); });
}
int32_t Close(int32_t handle) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_Close(handle); });
}
int32_t GetStatus(int32_t handle, int32_t request) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_GetStatus(handle, request); });
}
int32_t SetParameter(int32_t handle, int32_t number, int32_t value) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_SetParameter(handle, number, value); });
}
int32_t LockParameters(int32_t handle) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_LockParameters(handle); });
}
int32_t ServiceCommand(int32_t handle, int32_t code, const char* input, char* reply, int32_t size) {
    return OffThread(
        [=](const ComApiFunctions& f) { return f.Printer_ServiceCommand(handle, code, input, reply, size); });
}
int32_t GetCounter(int32_t handle, int32_t counter, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                   int32_t* v5) {
    return OffThread(
        [=](const ComApiFunctions& f) { return f.Printer_GetCounter(handle, counter, v1, v2, v3, v4, v5); });
}
int32_t SetCounter(int32_t handle, int32_t counter, int32_t value, int32_t a1, int32_t a2, int32_t a3) {
    return OffThread(
        [=](const ComApiFunctions& f) { return f.Printer_SetCounter(handle, counter, value, a1, a2, a3); });
}
int32_t Init(int32_t handle, const char* mode) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_Init(handle, mode); });
}
int32_t SendLayout(int32_t handle, const char* path) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_SendLayout(handle, path); });
}
int32_t SendVariable(int32_t handle, const char* text, int32_t count) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_SendVariable(handle, text, count); });
}
int32_t PrintLabel(int32_t handle, int32_t count, const char* mode) {
    return OffThread([=](const ComApiFunctions& f) { return f.Printer_PrintLabel(handle, count, mode); });
}

// A missing entry of the library stays missing, so that the caller reports it
// as it would without the worker.
template <typename Function>
Function Forward(Function library, Function forward) {
    return library ? forward : nullptr;
}

}  // namespace

ComApiSource OffThreadComApi(ComApiSource library) {
    auto table = std::make_shared<ComApiFunctions>();
    return [library = std::move(library), table]() -> const ComApiFunctions& {
        const ComApiFunctions& f = library();
        gLibrary = &f;
        *table = ComApiFunctions{Forward(f.Printer_Open, &Open),
                                 Forward(f.Printer_Close, &Close),
                                 Forward(f.Printer_GetStatus, &GetStatus),
                                 Forward(f.Printer_SetParameter, &SetParameter),
                                 Forward(f.Printer_LockParameters, &LockParameters),
                                 Forward(f.Printer_ServiceCommand, &ServiceCommand),
                                 Forward(f.Printer_GetCounter, &GetCounter),
                                 Forward(f.Printer_SetCounter, &SetCounter),
                                 Forward(f.Printer_Init, &Init),
                                 Forward(f.Printer_SendLayout, &SendLayout),
                                 Forward(f.Printer_SendVariable, &SendVariable),
                                 Forward(f.Printer_PrintLabel, &PrintLabel)};
        return *table;
    };
}
