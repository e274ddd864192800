#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The pieces of ZPL II that both ends share: the vendor library, which
// speaks it to label printers, and the printer simulator, which plays one
// (docs/printer-protocol.md). Plain C++ so that the library stays free of Qt.
namespace comapi_wire {

// Every answer of a printer (host status, directory, stored format, odometer)
// comes framed between these two bytes.
constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// Largest format a printer takes; a bigger layout file is refused with -8.
constexpr std::size_t kMaxLayoutLength = 1024 * 1024;
// Field texts of one label, together, after escaping; and how many fields.
constexpr std::size_t kMaxFieldBytes = 64 * 1024;
constexpr std::size_t kMaxFields = 999;

// A field text as ^FH hex: '^', '~', '_', every control byte, 0x7F and every
// byte above 0x7E written as _XX, so that no text from a client can become a
// printer command and a Windows-1252 letter prints as itself.
std::string FieldHex(std::string_view bytes);
// The reverse; nullopt when a '_' is not followed by two hex digits.
std::optional<std::string> FieldUnhex(std::string_view escaped);

// A decimal 32-bit signed number, the whole field and nothing else.
std::optional<int32_t> ParseInt32(std::string_view field);

// The three answer lines of ~HS. Only the flags that decide whether a label
// can print are kept, and the two counts that say whether the printer has
// work in hand.
struct HostStatus {
    bool paperOut = false;
    bool paused = false;
    int formatsInBuffer = 0;
    bool bufferFull = false;
    bool corruptRam = false;
    bool underTemperature = false;
    bool overTemperature = false;
    bool headUp = false;
    bool ribbonOut = false;
    int labelsRemaining = 0;
};
// lines: the contents of the three frames. nullopt when any field that is
// read is missing or not a number: such an answer is no status.
std::optional<HostStatus> ParseHostStatus(const std::vector<std::string>& lines);
// The three frame contents a printer in this state sends.
std::vector<std::string> HostStatusLines(const HostStatus& status);

// The name a layout file is stored under on the printer: "R:" and the file
// name's stem (letters and digits, upper case, at most 8) and ".ZPL", for
// example "R:7.ZPL" for ".../7.lbl". nullopt when the stem has none.
std::optional<std::string> FormatName(std::string_view fileName);

// Reads a layout file whole into file. Only a regular file of at most
// kMaxLayoutLength will do: a path that names a FIFO could wait for a writer
// for ever, a device could never end, and a folder would go out as an empty
// layout. A file that changes size while it is read is not read either.
enum class LayoutFileRead { kRead, kUnreadable, kTooLarge };
LayoutFileRead ReadLayoutFile(const std::string& path, std::string& file);

// A layout file holds one format: "^XA", commands, "^XZ", with nothing but
// blanks and line ends around it, no second ^XA, no control byte, no '~'
// (a tilde command would run as soon as it arrived) and no ^DF/^XF of its
// own. Returns the commands between ^XA and ^XZ, or nullopt.
std::optional<std::string> FormatBody(std::string_view file);
// The field numbers (^FN) that a format body fills in.
std::set<int> FormatFields(std::string_view body);
// What a printer is sent, and keeps, for a layout: the body stored under name.
std::string StoredFormat(std::string_view name, std::string_view body);

// The files that a ^HW directory answer lists: name and size.
struct DirectoryEntry {
    std::string name;
    long long size = 0;
};
std::vector<DirectoryEntry> ParseDirectory(std::string_view answer);
std::string DirectoryAnswer(const std::vector<DirectoryEntry>& entries);

}  // namespace comapi_wire
