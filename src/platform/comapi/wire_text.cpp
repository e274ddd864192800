/*
 * Packs and unpacks the fields of one protocol line: text is escaped and restored, words are split
 * off, numbers are read and a body gets its checksum. Malformed input to the readers gives
 * nullopt, not a partial result. No state is kept between calls.
 */
#include "platform/comapi/wire_text.h"

#include <charconv>

namespace comapi_wire {

namespace {
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// The percent sign itself becomes "%25", so UnescapeText can tell a literal one from the start of
// an escape.
std::string EscapeText(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> UnescapeText(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            out += escaped[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it before
        // anything past the end is read.
        if (i + 2 >= escaped.size()) return std::nullopt;
        const int high = HexValue(escaped[i + 1]);
        const int low = HexValue(escaped[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<int32_t> ParseInt32(std::string_view field) {
    if (field.empty()) return std::nullopt;
    int32_t value = 0;
    const char* begin = field.data();
    const char* end = begin + field.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // "12x" parses as 12 but leaves ptr short of end; 2147483648 does not fit and sets ec.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The results are views into line, whose bytes must outlive them. With count 2, "A 5 b c" gives
// "A", "5" and the rest "b c".
std::optional<SplitLine> SplitWords(std::string_view line, std::size_t count) {
    SplitLine split;
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if (pos >= line.size()) return std::nullopt;
        const std::size_t blank = line.find(' ', pos);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        if (end == pos) return std::nullopt;  // two blanks in a row: an empty word
        split.words.push_back(line.substr(pos, end - pos));
        pos = end == line.size() ? end : end + 1;
    }
    split.rest = pos <= line.size() ? line.substr(pos) : std::string_view();
    return split;
}

uint32_t LayoutChecksum(std::string_view body) {
    uint32_t hash = 2166136261u;
    // Taking each byte as unsigned keeps values above 0x7F from being sign-extended into the upper
    // bits of the hash.
    for (unsigned char c : body) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace comapi_wire
