#pragma once
#include <QByteArray>
#include <optional>
#include <string>

// Cuts the byte stream from one client into requests: a line, and for a
// layout the body of the length that its line gives.
struct Request {
    std::string line;
    std::string body;
    bool bodyTooLarge = false;  // the body was skipped, not kept
};

class RequestReader {
public:
    void Append(const QByteArray& bytes) { buffer_.append(bytes); }
    // The next complete request, or nullopt until more bytes have come.
    std::optional<Request> Next();

private:
    QByteArray buffer_;
    std::optional<Request> pending_;  // a layout line waiting for its body
    std::size_t bodyLength_ = 0;
    bool discarding_ = false;  // within a line that is too long
};
