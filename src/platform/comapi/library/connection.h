#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "library_settings.h"

// One open printer connection: a TCP socket or a serial device, spoken to by
// one request line (and for a layout, its body) followed by one reply line.
// Every wait is bounded by the timeout that was in force when it was opened.
class Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Result codes of the opens: a connection, or the negative code to hand
    // back from Printer_Open.
    struct Opened {
        std::unique_ptr<Connection> connection;
        int32_t code = 0;
    };
    // address: dotted IPv4; port 1..65535.
    static Opened OpenTcp(const std::string& address, int port, int timeoutMs);
    // settings: "<baud>,n,8,1,x". A line that another handle holds gives -2.
    static Opened OpenSerial(const std::string& device, const std::string& settings,
                             int timeoutMs);

    // Sends the request and reads one reply line (without its line end) into
    // reply. 0 on success, -2 when the printer cannot be reached, does not
    // answer in time or hangs up. Calls on one connection take turns.
    int32_t Exchange(std::string_view line, std::string_view body, std::string& reply);

private:
    Connection(int fd, bool serial, int timeoutMs);
    bool WriteAll(std::string_view bytes, long long deadline);
    bool ReadLine(std::string& line, long long deadline);

    std::mutex mutex_;
    int fd_;
    bool serial_;
    int timeoutMs_;
    // A TCP stream that timed out or hung up may still carry a late reply,
    // so it is not trusted again; a serial line is flushed before each request.
    bool broken_ = false;
};
