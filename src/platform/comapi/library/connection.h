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
    //
    // One deadline covers the whole exchange: the timeout, the time the
    // request and body take at the line's rate, and extraMs for a command
    // that the printer takes long to carry out.
    int32_t Exchange(std::string_view line, std::string_view body, std::string& reply, int extraMs = 0);

    // The caller could not read the reply: what the printer sends next may
    // belong to something else, so the next call gets back in step first.
    void LoseStep();

private:
    Connection(int fd, bool serial, int baud, int timeoutMs);
    // Bytes written go into written as they go.
    bool WriteAll(std::string_view bytes, long long deadline, std::size_t* written = nullptr);
    // tolerant: a line longer than any reply is cut, not a failure (while
    // stale replies are being thrown away).
    bool ReadLine(std::string& line, long long deadline, bool tolerant = false);
    // Throws away whatever has arrived unasked; true when there was any.
    bool DiscardInput();
    // After a failed exchange: completes a body that was cut off, then sends
    // a SYNC and throws away every line up to its answer.
    bool Resync();
    // Milliseconds that bytes take at the line's rate, with a margin.
    long long TransferMs(std::size_t bytes) const;

    std::mutex mutex_;
    int fd_;
    bool serial_;
    int baud_;  // 0 on TCP
    int timeoutMs_;
    // A failed exchange may leave a reply still to come, or a layout body
    // the printer still waits for: the connection is out of step until a
    // SYNC has been answered.
    bool inStep_ = true;
    std::size_t unsentBody_ = 0;  // bytes of a cut-off body not yet sent
    std::size_t inFlight_ = 0;    // bytes the printer may still be taking in
    uint64_t syncCount_ = 0;
    // The printer hung up: nothing more will come on this connection.
    bool hungUp_ = false;
};
