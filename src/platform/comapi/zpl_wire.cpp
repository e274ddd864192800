/*
 * Converts between plain values and the ZPL text exchanged with a printer, and prepares layout
 * files for storing on one. Several functions form pairs that write and read one notation: field
 * text in hex escapes, the three status lines, the directory listing. For a layout, the steps fit
 * together as ReadLayoutFile, then FormatBody to check and unwrap it, then StoredFormat to wrap
 * the body again under a name such as FormatName makes. The functions share no state, and text
 * that doesn't parse gives nullopt, except in a directory listing, where the line is skipped.
 */
#include "platform/comapi/zpl_wire.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace comapi_wire {

namespace {

// Gives -1 for a character that is not a hex digit, which FieldUnhex tests before it combines two
// digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Empty fields are kept so that positions stay meaningful: "a,,b" gives three fields and an empty
// line gives one. The fields are views into the line, which must outlive them.
std::vector<std::string_view> SplitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

// A flag field: exactly "0" or "1".
std::optional<bool> Flag(std::string_view field) {
    if (field == "0") return false;
    if (field == "1") return true;
    return std::nullopt;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r' || text.front() == '\n' ||
                             text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// The underscore is the escape mark, so it is escaped too; otherwise FieldUnhex would take a
// literal one for the start of a code. The caret and tilde would start a ZPL command. "A^B"
// becomes "A_5EB".
std::string FieldHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and index kDigits out of
        // range after the shift.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || c == '^' || c == '~' || c == '_') {
            out += '_';
            out += kDigits[b >> 4];
            out += kDigits[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> FieldUnhex(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '_') {
            out += escaped[i];
            continue;
        }
        // Both digits must still be there: in "A_5" the mark is at 1, and 1 + 2 reaches the size
        // 3, so the text is refused.
        if (i + 2 >= escaped.size()) return std::nullopt;
        const int high = HexValue(escaped[i + 1]);
        const int low = HexValue(escaped[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Leading zeros are accepted, as in the padded counts of a status line ("008" is 8), and so is a
// minus sign. A plus sign, a blank, trailing characters or a value beyond 32 bits gives nullopt.
std::optional<int32_t> ParseInt32(std::string_view field) {
    if (field.empty()) return std::nullopt;
    int32_t value = 0;
    const char* begin = field.data();
    const char* end = begin + field.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<HostStatus> ParseHostStatus(const std::vector<std::string>& lines) {
    if (lines.size() != 3) return std::nullopt;
    const auto first = SplitCommas(Trim(lines[0]));
    const auto second = SplitCommas(Trim(lines[1]));
    const auto third = SplitCommas(Trim(lines[2]));
    // These are minimum counts that keep the indexes below in range; extra fields at the end of a
    // line are tolerated.
    if (first.size() < 12 || second.size() < 11 || third.size() < 2) return std::nullopt;
    HostStatus status;
    const auto paper = Flag(first[1]);
    const auto paused = Flag(first[2]);
    const auto formats = ParseInt32(first[4]);
    const auto full = Flag(first[5]);
    const auto ram = Flag(first[9]);
    const auto under = Flag(first[10]);
    const auto over = Flag(first[11]);
    const auto head = Flag(second[2]);
    const auto ribbon = Flag(second[3]);
    const auto remaining = ParseInt32(second[8]);
    // One malformed field rejects the whole answer, so a caller does not get a half-filled status.
    if (!paper || !paused || !formats || !full || !ram || !under || !over || !head || !ribbon ||
        !remaining)
        return std::nullopt;
    status.paperOut = *paper;
    status.paused = *paused;
    status.formatsInBuffer = *formats;
    status.bufferFull = *full;
    status.corruptRam = *ram;
    status.underTemperature = *under;
    status.overTemperature = *over;
    status.headUp = *head;
    status.ribbonOut = *ribbon;
    status.labelsRemaining = *remaining;
    return status;
}

// The positions must match the indexes in ParseHostStatus: the count of formats is field 4 of the
// first line, and the labels remaining are field 8 of the second, counting from 0.
std::vector<std::string> HostStatusLines(const HostStatus& s) {
    char first[64];
    char second[64];
    // Communication settings 034 (9600 8N1 as a bit field), label length
    // 1218 dots; the fields the library reads carry the state.
    std::snprintf(first, sizeof first, "034,%d,%d,1218,%03d,%d,0,0,000,%d,%d,%d", s.paperOut,
                  s.paused, s.formatsInBuffer, s.bufferFull, s.corruptRam, s.underTemperature,
                  s.overTemperature);
    std::snprintf(second, sizeof second, "000,0,%d,%d,0,2,4,0,%08d,1,000", s.headUp, s.ribbonOut,
                  s.labelsRemaining);
    return {first, second, "1234,0"};
}

// Keeps the first eight ASCII letters and digits before the first dot, in upper case:
// "labels/ship-label 10.v2.zpl" gives "R:SHIPLABE.ZPL". A name with none of these characters gives
// nullopt.
std::optional<std::string> FormatName(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const std::size_t dot = fileName.find('.');
    std::string stem;
    for (char c : fileName.substr(0, dot)) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) stem += c;
        if (stem.size() == 8) break;
    }
    if (stem.empty()) return std::nullopt;
    return "R:" + stem + ".ZPL";
}

LayoutFileRead ReadLayoutFile(const std::string& path, std::string& file) {
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the file type
    // could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LayoutFileRead::kUnreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return LayoutFileRead::kUnreadable;
    if (static_cast<unsigned long long>(info.st_size) > kMaxLayoutLength) return LayoutFileRead::kTooLarge;
    // One byte more than its size is enough to see that it grew.
    file.assign(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t size = 0;
    while (size < file.size()) {
        const ssize_t n = ::read(fd, file.data() + size, file.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LayoutFileRead::kUnreadable;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > static_cast<std::size_t>(info.st_size)) return LayoutFileRead::kUnreadable;
    // A file that shrank after fstat ends the loop early; this cuts off the unused zero bytes.
    file.resize(size);
    return LayoutFileRead::kRead;
}

std::optional<std::string> FormatBody(std::string_view file) {
    file = Trim(file);
    // The minimum of six keeps the opening and closing commands from overlapping.
    if (file.size() < 6 || file.substr(0, 3) != "^XA" || file.substr(file.size() - 3) != "^XZ")
        return std::nullopt;
    const std::string_view body = file.substr(3, file.size() - 6);
    for (char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\r' && c != '\n' && c != '\t') || b == 0x7F || c == '~')
            return std::nullopt;
    }
    // StoredFormat adds its own start, name and end; another ^XZ inside the body would close the
    // stored format early.
    for (const std::string_view own : {"^XA", "^XZ", "^DF", "^XF"})
        if (body.find(own) != std::string_view::npos) return std::nullopt;
    // A format with nothing to fill in would print the same label whatever
    // the job says.
    if (body.find("^FN") == std::string_view::npos) return std::nullopt;
    return std::string(body);
}

// Repeated numbers count once, and a ^FN with no digits, zero or an overflowing number is left
// out: "^FN2^FS^FN12^FS^FN2" gives 2 and 12.
std::set<int> FormatFields(std::string_view body) {
    std::set<int> fields;
    for (std::size_t at = body.find("^FN"); at != std::string_view::npos; at = body.find("^FN", at + 3)) {
        std::size_t end = at + 3;
        while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
        if (const auto n = ParseInt32(body.substr(at + 3, end - at - 3)); n && *n >= 1) fields.insert(*n);
    }
    return fields;
}

// ^DF makes the printer store what follows under the name instead of printing it. Name and body
// are inserted unchecked.
std::string StoredFormat(std::string_view name, std::string_view body) {
    std::string text = "^XA^DF";
    text += name;
    text += "^FS";
    text += body;
    text += "^XZ";
    return text;
}

std::vector<DirectoryEntry> ParseDirectory(std::string_view answer) {
    // "* R:7.ZPL 1234" lines; the heading and the free-space line start otherwise.
    std::vector<DirectoryEntry> entries;
    while (!answer.empty()) {
        const std::size_t end = answer.find('\n');
        const std::string_view line = Trim(answer.substr(0, end));
        // A last line without a line end consumes the remainder, so the loop ends. The line stays
        // valid because only the view moves, not the text.
        answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
        if (line.size() < 3 || line[0] != '*' || line[1] != ' ') continue;
        const std::string_view rest = Trim(line.substr(2));
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) continue;
        const auto size = ParseInt32(Trim(rest.substr(blank)));
        if (!size) continue;
        entries.push_back({std::string(rest.substr(0, blank)), *size});
    }
    return entries;
}

// The heading and the free-space line start with a dash, so ParseDirectory passes over them and
// gets back just the entries.
std::string DirectoryAnswer(const std::vector<DirectoryEntry>& entries) {
    std::string text = "\r\n- DIR R:*.*\r\n";
    for (const DirectoryEntry& entry : entries)
        text += "* " + entry.name + " " + std::to_string(entry.size) + "\r\n";
    text += "-  1048576 bytes free R:RAM\r\n";
    return text;
}

}  // namespace comapi_wire
