#include "request_reader.h"

#include "platform/comapi/wire_text.h"

std::optional<Request> RequestReader::Next() {
    if (!pending_) {
        const qsizetype end = buffer_.indexOf('\n');
        const auto lineLength = static_cast<std::size_t>(end < 0 ? buffer_.size() : end);
        // A line longer than any request is noise (for example bytes at
        // another rate): it is dropped up to its line end and answered once,
        // as a request that cannot be read, however its bytes came in.
        if (lineLength > comapi_wire::kMaxLineLength) discarding_ = true;
        if (end < 0) {
            if (discarding_) buffer_.clear();
            return std::nullopt;
        }
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        Request request;
        if (discarding_) {
            discarding_ = false;
            return request;
        }
        request.line = line.toStdString();
        if (!request.line.empty() && request.line.back() == '\r') request.line.pop_back();
        const auto split = comapi_wire::SplitWords(request.line, 2);
        if (!split || split->words[0] != "LAYOUT") return request;
        const auto length = comapi_wire::ParseInt32(split->words[1]);
        if (!length || *length < 0) return request;
        bodyLength_ = static_cast<std::size_t>(*length);
        request.bodyTooLarge = bodyLength_ > comapi_wire::kMaxLayoutLength;
        pending_ = std::move(request);
    }
    // A too-large body is read and thrown away, so that the stream stays in step.
    const std::size_t take =
        std::min(bodyLength_, static_cast<std::size_t>(buffer_.size()));
    if (!pending_->bodyTooLarge) pending_->body.append(buffer_.constData(), take);
    buffer_.remove(0, static_cast<qsizetype>(take));
    bodyLength_ -= take;
    if (bodyLength_ > 0) return std::nullopt;
    std::optional<Request> done = std::move(pending_);
    pending_.reset();
    return done;
}
