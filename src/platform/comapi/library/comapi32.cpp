// Our build of the vendor library: the twelve functions of comapi32.h over
// the line protocol of docs/printer-protocol.md.
#include "platform/comapi/comapi32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connection.h"
#include "cp1252_path.h"
#include "library_settings.h"
#include "platform/comapi/wire_text.h"

namespace {

constexpr int32_t kGeneralError = -1;
constexpr int32_t kCommunicationProblem = -2;
constexpr int32_t kFileError = -3;
constexpr int32_t kOutOfMemory = -8;
constexpr std::size_t kMaxOpenHandles = 256;
constexpr int kNetboxDefaultPort = 23;
// Service commands that make the printer work before it answers: calibration
// feeds labels until it has measured them, store-and-restart writes the
// settings and starts the printer again.
constexpr int32_t kServiceCalibrate = 44;
constexpr int32_t kServiceStoreAndRestart = 3196;
constexpr int kSlowCommandMs = 15000;

// The open connections of the whole process, by handle. A call holds its
// connection while it talks, so a close from another thread cannot pull it
// away mid-call.
class HandleTable {
public:
    int32_t Add(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        if (connections_.size() >= kMaxOpenHandles) return kOutOfMemory;
        while (connections_.count(next_) != 0) Advance();
        const int32_t handle = next_;
        Advance();
        connections_[handle] = std::move(connection);
        return handle;
    }
    std::shared_ptr<Connection> Find(int32_t handle) {
        std::lock_guard lock(mutex_);
        const auto found = connections_.find(handle);
        return found == connections_.end() ? nullptr : found->second;
    }
    bool Remove(int32_t handle) {
        std::lock_guard lock(mutex_);
        return connections_.erase(handle) != 0;
    }

private:
    // Handles are not reused soon, so a stale handle does not reach a new printer.
    void Advance() { next_ = next_ == INT32_MAX ? 1 : next_ + 1; }

    std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<Connection>> connections_;
    int32_t next_ = 1;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// One request, one reply whose first word is the result; the rest of the
// reply goes to rest. A reply that does not parse is a communication problem.
int32_t Call(int32_t handle, const std::string& line, std::string_view body = {},
             std::string* rest = nullptr, int extraMs = 0) {
    const std::shared_ptr<Connection> connection = Handles().Find(handle);
    if (!connection) return kGeneralError;
    // A printer takes no longer line: it would only be refused or misread.
    if (line.size() > comapi_wire::kMaxLineLength) return kGeneralError;
    std::string reply;
    const int32_t failed = connection->Exchange(line, body, reply, extraMs);
    if (failed != 0) return failed;
    const auto split = comapi_wire::SplitWords(reply, 1);
    const auto result = split ? comapi_wire::ParseInt32(split->words[0]) : std::nullopt;
    if (!result) {
        connection->LoseStep();
        return kCommunicationProblem;
    }
    if (rest) *rest = std::string(split->rest);
    return *result;
}

int32_t OpenSerialPort(const std::string& number, const std::string& settingsText,
                       const LibrarySettings& settings) {
    const auto port = comapi_wire::ParseInt32(number);
    if (!port || *port < 1) return kGeneralError;
    auto opened = Connection::OpenSerial(settings.SerialDevice(*port), settingsText,
                                         settings.timeoutMs);
    return opened.connection ? Handles().Add(std::move(opened.connection)) : opened.code;
}

int32_t OpenNetbox(const std::string& target, const LibrarySettings& settings) {
    const std::size_t hash = target.find('#');
    const std::string address = target.substr(0, hash);
    int port = kNetboxDefaultPort;
    if (hash != std::string::npos) {
        const auto parsed = comapi_wire::ParseInt32(target.substr(hash + 1));
        if (!parsed) return kGeneralError;
        port = *parsed;
    }
    auto opened = Connection::OpenTcp(address, port, settings.timeoutMs);
    return opened.connection ? Handles().Add(std::move(opened.connection)) : opened.code;
}

std::string Number(int32_t value) { return std::to_string(value); }

// Reads a layout file into body: 0, or the code to hand back. Only a regular
// file will do: a path that names a FIFO could wait for a writer for ever, a
// device could never end, and a folder would go out as an empty layout.
int32_t ReadLayout(const std::string& path, std::string& body) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kFileError;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return kFileError;
    if (static_cast<unsigned long long>(info.st_size) > comapi_wire::kMaxLayoutLength)
        return kOutOfMemory;
    // The file may change while it is read; one byte more than its size is
    // enough to see that it grew.
    body.assign(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t size = 0;
    while (size < body.size()) {
        const ssize_t n = ::read(fd, body.data() + size, body.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kFileError;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > static_cast<std::size_t>(info.st_size)) return kFileError;
    body.resize(size);
    return 0;
}

}  // namespace

extern "C" {

int32_t Printer_Open(const char* port, const char* settings, const char* /*mode*/) {
    const std::string portText = Text(port);
    const std::string upper = Upper(portText);
    const LibrarySettings librarySettings = LoadLibrarySettings();
    if (upper.size() > 4 && upper.compare(0, 3, "COM") == 0 && upper.back() == ':')
        return OpenSerialPort(upper.substr(3, upper.size() - 4), Text(settings), librarySettings);
    if (upper.compare(0, 7, "NETBOX:") == 0) return OpenNetbox(portText.substr(7), librarySettings);
    return kGeneralError;
}

int32_t Printer_Close(int32_t handle) { return Handles().Remove(handle) ? 1 : kGeneralError; }

int32_t Printer_GetStatus(int32_t handle, int32_t request) {
    return Call(handle, "STATUS " + Number(request));
}

int32_t Printer_SetParameter(int32_t handle, int32_t number, int32_t value) {
    return Call(handle, "SETPARAM " + Number(number) + " " + Number(value));
}

int32_t Printer_LockParameters(int32_t handle) { return Call(handle, "LOCK"); }

int32_t Printer_ServiceCommand(int32_t handle, int32_t code, const char* input, char* reply,
                               int32_t replySize) {
    std::string rest;
    const bool slow = code == kServiceCalibrate || code == kServiceStoreAndRestart;
    const int32_t result =
        Call(handle, "SERVICE " + Number(code) + " " + comapi_wire::EscapeText(Text(input)), {},
             &rest, slow ? kSlowCommandMs : 0);
    if (reply && replySize > 0) {
        const std::string text = comapi_wire::UnescapeText(rest).value_or(std::string());
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(replySize - 1));
        std::memcpy(reply, text.data(), n);
        reply[n] = '\0';
    }
    return result;
}

int32_t Printer_GetCounter(int32_t handle, int32_t counter, int32_t* value1, int32_t* value2,
                           int32_t* value3, int32_t* value4, int32_t* value5) {
    std::string rest;
    const int32_t result = Call(handle, "GETCOUNTER " + Number(counter), {}, &rest);
    if (result < 1) return result;
    const auto split = comapi_wire::SplitWords(rest, 5);
    if (!split) return kCommunicationProblem;
    int32_t values[5];
    for (int i = 0; i < 5; ++i) {
        const auto value = comapi_wire::ParseInt32(split->words[i]);
        if (!value) return kCommunicationProblem;
        values[i] = *value;
    }
    int32_t* targets[5] = {value1, value2, value3, value4, value5};
    for (int i = 0; i < 5; ++i)
        if (targets[i]) *targets[i] = values[i];
    return result;
}

int32_t Printer_SetCounter(int32_t handle, int32_t counter, int32_t value, int32_t arg1,
                           int32_t arg2, int32_t arg3) {
    return Call(handle, "SETCOUNTER " + Number(counter) + " " + Number(value) + " " +
                            Number(arg1) + " " + Number(arg2) + " " + Number(arg3));
}

int32_t Printer_Init(int32_t handle, const char* mode) {
    return Call(handle, "INIT " + comapi_wire::EscapeText(Text(mode)));
}

int32_t Printer_SendLayout(int32_t handle, const char* path) {
    if (!Handles().Find(handle)) return kGeneralError;
    const std::string pathText = Text(path);
    std::string body;
    if (const int32_t failed = ReadLayout(Cp1252ToUtf8(pathText), body)) return failed;
    // The printer keeps layouts by file name; the folder is only where we found it.
    const std::size_t slash = pathText.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? pathText : pathText.substr(slash + 1);
    return Call(handle,
                "LAYOUT " + std::to_string(body.size()) + " " +
                    std::to_string(comapi_wire::LayoutChecksum(body)) + " " +
                    comapi_wire::EscapeText(name),
                body);
}

int32_t Printer_SendVariable(int32_t handle, const char* text, int32_t count) {
    return Call(handle, "VAR " + Number(count) + " " + comapi_wire::EscapeText(Text(text)));
}

int32_t Printer_PrintLabel(int32_t handle, int32_t count, const char* mode) {
    return Call(handle, "PRINT " + Number(count) + " " + comapi_wire::EscapeText(Text(mode)));
}

}  // extern "C"
