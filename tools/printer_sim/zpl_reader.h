#pragma once
#include <QByteArray>
#include <optional>
#include <string>

// Cuts the byte stream from one client into what a ZPL printer acts on: a
// tilde command, carried out as soon as it has arrived (also in the middle
// of a format), or a whole format from ^XA to ^XZ, which waits its turn.
struct ZplItem {
    bool tilde = false;
    std::string text;  // "~SD15", or "^XA...^XZ"
};

class ZplReader {
public:
    void Append(const QByteArray& bytes) { buffer_.append(bytes.toStdString()); }
    // The next complete item, or nullopt until more bytes have come.
    std::optional<ZplItem> Next();

private:
    std::optional<ZplItem> TakeTilde(std::size_t at);

    std::string buffer_;
    bool inFormat_ = false;
    bool oversized_ = false;  // the format went past any size a printer keeps
    std::string format_;
};
