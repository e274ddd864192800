#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the printer line protocol that both ends share (the library
// and the printer simulator); the protocol itself is described in
// docs/printer-protocol.md. Plain C++ so that the vendor library stays free of
// Qt.
namespace comapi_wire {

// Longest request or reply line, without its line end. A longer line is a
// broken peer, not a big request.
constexpr std::size_t kMaxLineLength = 4096;
// Largest layout body a printer takes; a bigger one is refused with -8.
constexpr std::size_t kMaxLayoutLength = 1024 * 1024;

// A text field goes on the wire with '%' and every byte below 0x20 or equal
// to 0x7F written as %XX, so that no text can end a line early or carry an
// XON/XOFF byte on a serial line. Other bytes (Windows-1252) pass unchanged.
std::string EscapeText(std::string_view bytes);
// nullopt when a '%' is not followed by two hex digits.
std::optional<std::string> UnescapeText(std::string_view escaped);

// A decimal 32-bit signed number, the whole field and nothing else.
std::optional<int32_t> ParseInt32(std::string_view field);

// Splits off the first `count` blank-separated words of a line; the rest
// (after one separating blank) is the line's text field, possibly empty.
// nullopt when the line has fewer words.
struct SplitLine {
    std::vector<std::string_view> words;
    std::string_view rest;
};
std::optional<SplitLine> SplitWords(std::string_view line, std::size_t count);

// The checksum a layout line carries for its body (32-bit FNV-1a), so that a
// printer can tell a whole body from one that was cut off and filled up.
uint32_t LayoutChecksum(std::string_view body);

// The request that brings a connection back in step after a failed call, and
// the printer's answer to it: "SYNC <token>" both ways. The answer starts
// with no number, so no other reply can be taken for it.
constexpr std::string_view kSyncVerb = "SYNC";

}  // namespace comapi_wire
