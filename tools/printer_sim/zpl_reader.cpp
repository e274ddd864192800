#include "zpl_reader.h"

#include <cstring>

#include "platform/comapi/zpl_wire.h"

namespace {

// Characters of parameters that each known tilde command takes; they end
// where their count says, not at a delimiter.
std::size_t TildeParameters(const std::string& code) {
    if (code == "SD" || code == "HQ") return 2;
    if (code == "TA") return 3;
    if (code == "JS" || code == "RO") return 1;
    return 0;
}

// Largest format kept: a stored layout and its name and frame.
constexpr std::size_t kMaxFormat = comapi_wire::kMaxLayoutLength + 4096;

}  // namespace

std::optional<ZplItem> ZplReader::TakeTilde(std::size_t at) {
    if (buffer_.size() < at + 3) return std::nullopt;
    const std::string code = buffer_.substr(at + 1, 2);
    const std::size_t length = 3 + TildeParameters(code);
    if (buffer_.size() < at + length) return std::nullopt;
    ZplItem item{true, buffer_.substr(at, length)};
    buffer_.erase(at, length);
    return item;
}

std::optional<ZplItem> ZplReader::Next() {
    for (;;) {
        if (!inFormat_) {
            const std::size_t tilde = buffer_.find('~');
            const std::size_t start = buffer_.find("^XA");
            if (tilde != std::string::npos && (start == std::string::npos || tilde < start)) {
                buffer_.erase(0, tilde);
                return TakeTilde(0);
            }
            if (start == std::string::npos) {
                // Noise between formats; a "^X" at the end may begin one.
                if (buffer_.size() > 2) buffer_.erase(0, buffer_.size() - 2);
                return std::nullopt;
            }
            buffer_.erase(0, start + 3);
            inFormat_ = true;
            oversized_ = false;
            format_ = "^XA";
            continue;
        }
        const std::size_t tilde = buffer_.find('~');
        const std::size_t end = buffer_.find("^XZ");
        if (tilde != std::string::npos && (end == std::string::npos || tilde < end)) {
            if (auto item = TakeTilde(tilde)) return item;
            // The tilde command is not whole yet: keep what comes before it.
            if (!oversized_) format_.append(buffer_, 0, tilde);
            buffer_.erase(0, tilde);
            return std::nullopt;
        }
        if (end == std::string::npos) {
            const std::size_t keep = buffer_.size() > 2 ? buffer_.size() - 2 : 0;
            if (!oversized_) format_.append(buffer_, 0, keep);
            buffer_.erase(0, keep);
            if (format_.size() > kMaxFormat) {
                oversized_ = true;
                format_.clear();
            }
            return std::nullopt;
        }
        format_.append(buffer_, 0, end + 3);
        buffer_.erase(0, end + 3);
        inFormat_ = false;
        if (oversized_ || format_.size() > kMaxFormat) continue;  // no printer keeps that much
        return ZplItem{false, std::move(format_)};
    }
}
