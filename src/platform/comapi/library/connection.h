#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "library_settings.h"

// One open printer connection: a TCP socket or a serial device, spoken to in
// ZPL: commands go out, and the queries among them are answered in frames.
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

    // Sends the request and reads `answers` framed answers (the bytes
    // between STX and ETX of each) into answers; 0 answers only sends. 0 on
    // success, -2 when the printer cannot be reached, does not answer in time
    // or hangs up. Calls on one connection take turns.
    //
    // One deadline covers the whole exchange: the timeout, the time the
    // request takes at the line's rate, and extraMs for a command that the
    // printer takes long to carry out or an answer that is long.
    int32_t Exchange(std::string_view request, std::size_t answers,
                     std::vector<std::string>& replies, int extraMs = 0);

    // Milliseconds that bytes take at the line's rate, with a margin.
    long long TransferMs(std::size_t bytes) const;

private:
    Connection(int fd, bool serial, int baud, int timeoutMs);
    bool WriteAll(std::string_view bytes, long long deadline);
    // One framed answer; bytes outside the frames (line ends) are skipped.
    bool ReadAnswer(std::string& answer, long long deadline);
    // Throws away whatever has arrived unasked (a second copy of an answer).
    void DiscardInput();

    std::mutex mutex_;
    int fd_;
    bool serial_;
    int baud_;  // 0 on TCP
    int timeoutMs_;
    std::string input_;  // read but not yet taken
    // ZPL answers carry nothing that ties them to their question: after an
    // exchange that failed, a late answer could be taken for the next one's,
    // so the connection gives up and the next operation opens a new one.
    bool broken_ = false;
    bool fresh_ = true;  // nothing sent yet
};
