// Our build of the vendor library: the twelve functions of comapi32.h spoken
// to a label printer in ZPL II (docs/printer-protocol.md has the table).
#include "platform/comapi/comapi32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connection.h"
#include "cp1252_path.h"
#include "library_settings.h"
#include "platform/comapi/serial_speed.h"
#include "platform/comapi/zpl_wire.h"

namespace {

constexpr int32_t kGeneralError = -1;
constexpr int32_t kCommunicationProblem = -2;
constexpr int32_t kFileError = -3;
constexpr int32_t kOutOfPaper = -4;
constexpr int32_t kOutOfRibbon = -5;
constexpr int32_t kAlreadyInMemory = -7;
constexpr int32_t kOutOfMemory = -8;
constexpr std::size_t kMaxOpenHandles = 256;
constexpr int kRawPrintPort = 9100;
// Service commands that make the printer work before it answers: calibration
// feeds labels until it has measured them, store-and-restart writes the
// settings and starts the printer again.
constexpr int32_t kServiceCalibrate = 44;
constexpr int32_t kServiceStoreAndRestart = 3196;
constexpr int32_t kServiceAddress = 100;
constexpr int32_t kServiceSubnetMask = 102;
constexpr int32_t kServiceGateway = 110;
constexpr int kSlowCommandMs = 15000;
// Time a label may take to come out, on top of the call's own bound.
constexpr int kLabelMs = 2000;

constexpr const char* kHostStatus = "~HS";
constexpr std::size_t kStatusFrames = 3;

// One open handle: its connection, and what it gathers for the next label.
struct Printer {
    std::shared_ptr<Connection> connection;
    std::string target;  // the printer it reaches: "<ip>:<port>" or the serial device
    std::mutex mutex;    // the fields below; calls on one handle take turns anyway
    std::string format;  // stored format that this handle sent or found
    std::set<int> formatFields;  // the field numbers it fills in
    std::vector<std::string> fields;
    std::size_t fieldBytes = 0;
    std::optional<int32_t> speeds[3];  // print, slew, backfeed, in inches a second
};

// The open handles of the whole process. A call holds its printer while it
// talks, so a close from another thread cannot pull it away mid-call.
class HandleTable {
public:
    int32_t Add(std::shared_ptr<Printer> printer) {
        std::lock_guard lock(mutex_);
        if (printers_.size() >= kMaxOpenHandles) return kOutOfMemory;
        while (printers_.count(next_) != 0) Advance();
        const int32_t handle = next_;
        Advance();
        printers_[handle] = std::move(printer);
        return handle;
    }
    std::shared_ptr<Printer> Find(int32_t handle) {
        std::lock_guard lock(mutex_);
        const auto found = printers_.find(handle);
        return found == printers_.end() ? nullptr : found->second;
    }
    bool Remove(int32_t handle) {
        std::lock_guard lock(mutex_);
        return printers_.erase(handle) != 0;
    }

    // The stored format that each printer last had sent or confirmed, by
    // target, with its field numbers: a label recalls it when its own handle
    // sent no layout (the server sends a layout only when the template
    // changes). The download itself is kept too, so that a printer that lost
    // its formats (switched off and on) gets the same one back before the
    // label instead of failing it.
    struct Format {
        std::string name;
        std::set<int> fields;
        std::shared_ptr<const std::string> download;
    };
    void SetCurrentFormat(const std::string& target, const Format& format) {
        std::lock_guard lock(mutex_);
        if (format.name.empty()) current_.erase(target);
        else current_[target] = format;
    }
    Format CurrentFormat(const std::string& target) {
        std::lock_guard lock(mutex_);
        const auto found = current_.find(target);
        return found == current_.end() ? Format() : found->second;
    }

private:
    // Handles are not reused soon, so a stale handle does not reach a new printer.
    void Advance() { next_ = next_ == INT32_MAX ? 1 : next_ + 1; }

    std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<Printer>> printers_;
    std::map<std::string, Format> current_;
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

std::string Number(int32_t value) { return std::to_string(value); }

// Sends request and reads `answers` frames. 0, or the code to hand back.
int32_t Talk(Printer& printer, const std::string& request, std::size_t answers,
             std::vector<std::string>& replies, int extraMs = 0) {
    return printer.connection->Exchange(request, answers, replies, extraMs);
}

// The ~HS answer of frames[first..first+2]; nullopt when it does not parse.
std::optional<comapi_wire::HostStatus> StatusOf(const std::vector<std::string>& frames,
                                                std::size_t first = 0) {
    if (frames.size() < first + kStatusFrames) return std::nullopt;
    return comapi_wire::ParseHostStatus(
        {frames.begin() + static_cast<std::ptrdiff_t>(first),
         frames.begin() + static_cast<std::ptrdiff_t>(first + kStatusFrames)});
}

// Sends commands followed by ~HS: the printer's answer says it took them.
// 1 when it answered with a status, else the code to hand back.
int32_t SendConfirmed(Printer& printer, const std::string& commands, int extraMs = 0) {
    std::vector<std::string> frames;
    if (const int32_t failed = Talk(printer, commands + kHostStatus, kStatusFrames, frames, extraMs))
        return failed;
    return StatusOf(frames) ? 1 : kCommunicationProblem;
}

// The status bits of the interface: 1 paper out, 4 ribbon out, 8 head open.
// A printer that cannot print for another reason (paused, too hot or too
// cold, its memory damaged) has no bit of its own: a general error, so that
// no caller takes it for a ready printer.
int32_t StatusValue(const comapi_wire::HostStatus& status) {
    const int32_t bits = (status.paperOut ? 1 : 0) | (status.ribbonOut ? 4 : 0) | (status.headUp ? 8 : 0);
    if (bits != 0) return bits;
    if (status.paused || status.corruptRam || status.underTemperature || status.overTemperature)
        return kGeneralError;
    return 0;
}

// Why a printer in this state cannot take a label, or 0.
int32_t PrintRefusal(const comapi_wire::HostStatus& status) {
    if (status.ribbonOut) return kOutOfRibbon;
    if (status.paperOut) return kOutOfPaper;
    return StatusValue(status) == 0 ? 0 : kGeneralError;
}

// The directory entry of one stored format, asked with ^HW; nullopt on a
// failed exchange (code in failed).
std::optional<std::optional<comapi_wire::DirectoryEntry>> FindStored(Printer& printer,
                                                                     const std::string& format,
                                                                     int32_t& failed) {
    std::vector<std::string> frames;
    failed = Talk(printer, "^XA^HW" + format + "^XZ", 1, frames);
    if (failed) return std::nullopt;
    for (const auto& entry : comapi_wire::ParseDirectory(frames[0]))
        if (entry.name == format) return std::optional<comapi_wire::DirectoryEntry>(entry);
    return std::optional<comapi_wire::DirectoryEntry>();
}

int32_t OpenConnection(Connection::Opened opened, std::string target) {
    if (!opened.connection) return opened.code;
    auto printer = std::make_shared<Printer>();
    printer->connection = std::move(opened.connection);
    printer->target = std::move(target);
    return Handles().Add(std::move(printer));
}

int32_t OpenSerialPort(const std::string& number, const std::string& settingsText,
                       const LibrarySettings& settings) {
    const auto port = comapi_wire::ParseInt32(number);
    if (!port || *port < 1) return kGeneralError;
    if (settings.Dialect("com" + number) != "zpl") return kGeneralError;
    const std::string device = settings.SerialDevice(*port);
    return OpenConnection(Connection::OpenSerial(device, settingsText, settings.timeoutMs), device);
}

int32_t OpenNetbox(const std::string& target, const LibrarySettings& settings) {
    const std::size_t hash = target.find('#');
    const std::string address = target.substr(0, hash);
    int port = kRawPrintPort;
    if (hash != std::string::npos) {
        const auto parsed = comapi_wire::ParseInt32(target.substr(hash + 1));
        if (!parsed) return kGeneralError;
        port = *parsed;
    }
    if (settings.Dialect(target, address) != "zpl") return kGeneralError;
    return OpenConnection(Connection::OpenTcp(address, port, settings.timeoutMs),
                          address + ":" + std::to_string(port));
}

// Reads a layout file into body: 0, or the code to hand back.
int32_t ReadLayout(const std::string& path, std::string& body) {
    switch (comapi_wire::ReadLayoutFile(path, body)) {
    case comapi_wire::LayoutFileRead::kRead: return 0;
    case comapi_wire::LayoutFileRead::kTooLarge: return kOutOfMemory;
    case comapi_wire::LayoutFileRead::kUnreadable: break;
    }
    return kFileError;
}

// A dotted IPv4 address, as ^NS takes it.
bool IsDottedAddress(const std::string& text) {
    int parts = 0;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t dot = text.find('.', begin);
        const auto part = comapi_wire::ParseInt32(text.substr(begin, dot - begin));
        if (!part || *part < 0 || *part > 255 || text[begin] == '+' || text[begin] == '-') return false;
        ++parts;
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    return parts == 4;
}

// Reads the odometer (~HQOD): the printer's total and its two resettable
// counters, in inches; nullopt on failure (code in failed).
std::optional<std::array<int32_t, 3>> Odometer(Printer& printer, int32_t& failed) {
    std::vector<std::string> frames;
    failed = Talk(printer, "~HQOD", 1, frames);
    if (failed) return std::nullopt;
    std::array<int32_t, 3> values{};
    const char* labels[3] = {"TOTAL NONRESETTABLE:", "USER RESETTABLE CNTR1:", "USER RESETTABLE CNTR2:"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = frames[0].find(labels[i]);
        if (at == std::string::npos) {
            failed = kCommunicationProblem;
            return std::nullopt;
        }
        std::size_t begin = at + std::strlen(labels[i]);
        while (begin < frames[0].size() && frames[0][begin] == ' ') ++begin;
        std::size_t end = begin;
        while (end < frames[0].size() && frames[0][end] >= '0' && frames[0][end] <= '9') ++end;
        const auto value = comapi_wire::ParseInt32(std::string_view(frames[0]).substr(begin, end - begin));
        if (!value) {
            failed = kCommunicationProblem;
            return std::nullopt;
        }
        values[static_cast<std::size_t>(i)] = *value;
    }
    return values;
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

int32_t Printer_GetStatus(int32_t handle, int32_t /*request*/) {
    const auto printer = Handles().Find(handle);
    if (!printer) return kGeneralError;
    std::vector<std::string> frames;
    if (const int32_t failed = Talk(*printer, kHostStatus, kStatusFrames, frames)) return failed;
    const auto status = StatusOf(frames);
    return status ? StatusValue(*status) : kCommunicationProblem;
}

int32_t Printer_SetParameter(int32_t handle, int32_t number, int32_t value) {
    const auto printer = Handles().Find(handle);
    if (!printer) return kGeneralError;
    std::string command;
    switch (number) {
        case 2:
        case 3:
        case 4: {
            // ^PR takes print, slew and backfeed speed in inches a second
            // (2 to 14); the value is in millimetres a second. Each call sends
            // the speeds this handle has been given so far.
            const auto ips = static_cast<int32_t>(std::lround(value / 25.4));
            if (ips < 2 || ips > 14) return kGeneralError;
            std::string speeds;
            {
                std::lock_guard lock(printer->mutex);
                printer->speeds[number - 2] = ips;
                for (int i = 0; i <= number - 2; ++i) {
                    if (i > 0) speeds += ',';
                    if (printer->speeds[i]) speeds += Number(*printer->speeds[i]);
                }
            }
            command = "^XA^PR" + speeds + "^XZ";
            break;
        }
        case 46: {
            // Darkness 0 to 30 (~SD); the value is in thousandths of the darkest.
            if (value < 0 || value > 1000) return kGeneralError;
            char text[8];
            std::snprintf(text, sizeof text, "~SD%02ld", std::lround(value * 30.0 / 1000.0));
            command = text;
            break;
        }
        case 24: {
            // Where a label stops after printing (~TA, in dots at 8 a
            // millimetre); the value is in tenths of a millimetre.
            const long dots = std::lround(value * 0.8);
            if (dots < 0 || dots > 120) return kGeneralError;
            char text[8];
            std::snprintf(text, sizeof text, "~TA%03ld", dots);
            command = text;
            break;
        }
        case 100:
            // ZPL backfeed has no distance: only "none" can be written.
            if (value != 0) return kGeneralError;
            command = "~JSO";
            break;
        case 30:
            // The serial rate; the printer takes it when it restarts.
            if (!comapi_wire::SerialSpeed(value)) return kGeneralError;
            command = "^XA^SC" + Number(value) + ",8,N,1,X^XZ";
            break;
        case 23:
        case 34:
        case 40:
        case 50:
        case 68:
        case 69:
            // Settings of another printer family that a ZPL printer does not
            // have: nothing to write, and the printer must still answer.
            break;
        default:
            return kGeneralError;
    }
    return SendConfirmed(*printer, command);
}

int32_t Printer_LockParameters(int32_t handle) {
    // ZPL has no lock of its own; the settings are kept by ^JUS (service
    // command 3196). The call still asks whether the printer is there.
    const auto printer = Handles().Find(handle);
    return printer ? SendConfirmed(*printer, {}) : kGeneralError;
}

int32_t Printer_ServiceCommand(int32_t handle, int32_t code, const char* input, char* reply,
                               int32_t replySize) {
    const auto printer = Handles().Find(handle);
    if (reply && replySize > 0) reply[0] = '\0';
    if (!printer) return kGeneralError;
    const std::string text = Text(input);
    switch (code) {
        case kServiceCalibrate:
            return SendConfirmed(*printer, "~JC", kSlowCommandMs);
        case kServiceStoreAndRestart: {
            // A ~ command is taken at once, ahead of the formats waiting in
            // the printer (a label printing, settings sent before it): the
            // save is confirmed by a directory query, whose answer waits its
            // turn, before the restart may go.
            std::vector<std::string> frames;
            if (const int32_t failed = Talk(*printer, "^XA^JUS^XZ^XA^HWR:*.ZPL^XZ", 1, frames, kSlowCommandMs))
                return failed;
            // The restart answers nothing; the printer comes back with what was saved.
            std::vector<std::string> none;
            const int32_t failed = Talk(*printer, "~JR", 0, none);
            return failed ? failed : 1;
        }
        case kServiceAddress:
        case kServiceSubnetMask:
        case kServiceGateway: {
            if (!IsDottedAddress(text)) return kGeneralError;
            const std::string blanks = code == kServiceAddress ? "" : code == kServiceSubnetMask ? "," : ",,";
            return SendConfirmed(*printer, "^XA^NSP," + blanks + text + "^XZ");
        }
        default:
            // Codes of another printer family (its access code among them):
            // a ZPL printer has nothing to do for them.
            return SendConfirmed(*printer, {});
    }
}

int32_t Printer_GetCounter(int32_t handle, int32_t counter, int32_t* value1, int32_t* value2,
                           int32_t* value3, int32_t* value4, int32_t* value5) {
    const auto printer = Handles().Find(handle);
    if (!printer || counter != 1) return kGeneralError;
    int32_t failed = 0;
    const auto odometer = Odometer(*printer, failed);
    if (!odometer) return failed;
    const int32_t values[5] = {(*odometer)[0], (*odometer)[1], (*odometer)[2], 0, 0};
    int32_t* targets[5] = {value1, value2, value3, value4, value5};
    for (int i = 0; i < 5; ++i)
        if (targets[i]) *targets[i] = values[i];
    return 1;
}

int32_t Printer_SetCounter(int32_t handle, int32_t counter, int32_t value, int32_t /*arg1*/,
                           int32_t /*arg2*/, int32_t /*arg3*/) {
    // A ZPL odometer cannot be set, only read: writing back the value it
    // holds succeeds, any other value is not written.
    const auto printer = Handles().Find(handle);
    if (!printer || counter != 1) return kGeneralError;
    int32_t failed = 0;
    const auto odometer = Odometer(*printer, failed);
    if (!odometer) return failed;
    return (*odometer)[0] == value ? 1 : kGeneralError;
}

int32_t Printer_Init(int32_t handle, const char* mode) {
    const auto printer = Handles().Find(handle);
    if (!printer || Text(mode) != "a") return kGeneralError;
    const int32_t result = SendConfirmed(*printer, "^XA^IDR:*.ZPL^XZ");
    if (result >= 1) {
        Handles().SetCurrentFormat(printer->target, {});
        std::lock_guard lock(printer->mutex);
        printer->format.clear();
    }
    return result;
}

int32_t Printer_SendLayout(int32_t handle, const char* path) {
    const auto printer = Handles().Find(handle);
    if (!printer) return kGeneralError;
    const std::string pathText = Text(path);
    std::string file;
    if (const int32_t failed = ReadLayout(Cp1252ToUtf8(pathText), file)) return failed;
    const auto body = comapi_wire::FormatBody(file);
    const auto name = comapi_wire::FormatName(pathText);
    if (!body || !name) return kFileError;
    const std::string stored = comapi_wire::StoredFormat(*name, *body);
    // The printer's own memory says whether it holds this layout already:
    // its directory gives the size, and a format of that size is read back
    // (^HF) and compared byte for byte.
    int32_t failed = 0;
    const auto entry = FindStored(*printer, *name, failed);
    if (!entry) return failed;
    int32_t result = 1;
    if (*entry && (*entry)->size == static_cast<long long>(stored.size())) {
        std::vector<std::string> frames;
        if ((failed = Talk(*printer, "^XA^HF" + *name + "^XZ", 1, frames,
                           static_cast<int>(printer->connection->TransferMs(stored.size())))))
            return failed;
        if (frames[0] == stored) result = kAlreadyInMemory;
    }
    if (result == 1) {
        result = SendConfirmed(*printer, stored,
                               static_cast<int>(printer->connection->TransferMs(stored.size())));
        if (result < 1) return result;
    }
    const std::set<int> fields = comapi_wire::FormatFields(*body);
    Handles().SetCurrentFormat(printer->target,
                               {*name, fields, std::make_shared<const std::string>(stored)});
    std::lock_guard lock(printer->mutex);
    printer->format = *name;
    printer->formatFields = fields;
    return result;
}

int32_t Printer_SendVariable(int32_t handle, const char* text, int32_t /*count*/) {
    // Fields wait on the handle and go out with the label, in one write.
    const auto printer = Handles().Find(handle);
    if (!printer) return kGeneralError;
    std::string field = comapi_wire::FieldHex(Text(text));
    std::lock_guard lock(printer->mutex);
    if (printer->fields.size() >= comapi_wire::kMaxFields ||
        printer->fieldBytes + field.size() > comapi_wire::kMaxFieldBytes)
        return kOutOfMemory;
    printer->fieldBytes += field.size();
    printer->fields.push_back(std::move(field));
    return 1;
}

int32_t Printer_PrintLabel(int32_t handle, int32_t count, const char* /*mode*/) {
    const auto printer = Handles().Find(handle);
    if (!printer) return kGeneralError;
    HandleTable::Format current;
    std::vector<std::string> fields;
    {
        // The fields belong to this one label, printed or not.
        std::lock_guard lock(printer->mutex);
        if (printer->format.empty()) current = Handles().CurrentFormat(printer->target);
        else current = {printer->format, printer->formatFields, nullptr};
        fields.swap(printer->fields);
        printer->fieldBytes = 0;
    }
    const std::string& format = current.name;
    if (count < 1 || format.empty()) return kGeneralError;
    // First the state: a label sent to a printer that cannot print waits in
    // it and comes out later, after the job has been reported as failed. The
    // directory, answered in turn, says the format is there and that earlier
    // labels are out.
    std::vector<std::string> frames;
    const std::string query = "^XA^HW" + format + "^XZ";
    if (const int32_t failed = Talk(*printer, kHostStatus + query, kStatusFrames + 1, frames))
        return failed;
    const auto status = StatusOf(frames);
    if (!status) return kCommunicationProblem;
    if (const int32_t refused = PrintRefusal(*status)) return refused;
    bool stored = false;
    for (const auto& entry : comapi_wire::ParseDirectory(frames[kStatusFrames]))
        stored = stored || entry.name == format;
    if (!stored) {
        // Lost, as after a power cycle: the same download goes again. Without
        // it (sent by another process) the caller has to send the layout.
        if (!current.download) {
            const HandleTable::Format shared = Handles().CurrentFormat(printer->target);
            if (shared.name == format) current.download = shared.download;
        }
        if (!current.download) {
            Handles().SetCurrentFormat(printer->target, {});
            return kFileError;
        }
        const int32_t result = SendConfirmed(
            *printer, *current.download,
            static_cast<int>(printer->connection->TransferMs(current.download->size())));
        if (result < 1) return result;
    }
    // The recall with its fields and copies, and the same directory query
    // behind it: its answer comes once the printer has worked through the label.
    // Only the fields the format has: a printer would draw any other at the
    // label's corner or throw it away, and it costs bytes either way.
    std::string recall = "^XA^XF" + format + "^FS";
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (current.fields.count(static_cast<int>(i + 1)) != 0)
            recall += "^FN" + std::to_string(i + 1) + "^FH^FD" + fields[i] + "^FS";
    recall += "^PQ" + Number(count) + "^XZ" + query;
    const int labelsMs = static_cast<int>(std::min<int64_t>(int64_t(count) * kLabelMs, INT32_MAX / 2));
    if (const int32_t failed = Talk(*printer, recall, 1, frames, labelsMs)) return failed;
    return 1;
}

}  // extern "C"
