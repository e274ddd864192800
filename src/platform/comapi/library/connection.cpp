#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/comapi/serial_speed.h"
#include "platform/comapi/wire_text.h"

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for the descriptor within the deadline; false on timeout or error.
bool WaitFor(int fd, short events, long long deadline) {
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A hang-up without data to read is no reason to wait on.
        return (p.revents & events) != 0;
    }
}

// "<baud>,n,8,1,x", letters in either case: the only framing the printers use.
bool ParseSerialSettings(const std::string& settings, speed_t& speed) {
    std::string fields[5];
    std::size_t n = 0;
    for (char c : settings) {
        if (c == ',') {
            if (++n == 5) return false;
        } else {
            fields[n] += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    if (n != 4 || fields[1] != "n" || fields[2] != "8" || fields[3] != "1" || fields[4] != "x")
        return false;
    const auto baud = comapi_wire::ParseInt32(fields[0]);
    const auto known = baud ? comapi_wire::SerialSpeed(*baud) : std::nullopt;
    if (known) speed = *known;
    return known.has_value();
}

}  // namespace

Connection::Connection(int fd, bool serial, int timeoutMs)
    : fd_(fd), serial_(serial), timeoutMs_(timeoutMs) {}

Connection::~Connection() {
    // A serial port's close waits, for half a minute by default, until its
    // output has gone out; a printer that sent XOFF and went quiet would hold
    // it that long. What is still unsent belongs to a request that has
    // already failed, so it goes.
    if (serial_) ::tcflush(fd_, TCOFLUSH);
    ::close(fd_);
}

Connection::Opened Connection::OpenTcp(const std::string& address, int port, int timeoutMs) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 1 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return {nullptr, -1};
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {nullptr, -2};
    std::unique_ptr<Connection> connection(new Connection(fd, false, timeoutMs));
    const long long deadline = NowMs() + timeoutMs;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline)) return {nullptr, -2};
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return {nullptr, -2};
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return {std::move(connection), 0};
}

Connection::Opened Connection::OpenSerial(const std::string& device, const std::string& settings,
                                          int timeoutMs) {
    speed_t speed{};
    if (!ParseSerialSettings(settings, speed)) return {nullptr, -1};
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, -2};
    std::unique_ptr<Connection> connection(new Connection(fd, true, timeoutMs));
    // A serial line has one user at a time, as a COM port has: two handles on
    // one line would read each other's replies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return {nullptr, -2};
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return {nullptr, -2};  // not a serial device
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD | CS8;
    tio.c_cflag &= ~(PARENB | CSTOPB | CRTSCTS);
    tio.c_iflag |= IXON | IXOFF;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0)
        return {nullptr, -2};
    ::tcflush(fd, TCIOFLUSH);
    return {std::move(connection), 0};
}

int32_t Connection::Exchange(std::string_view line, std::string_view body, std::string& reply) {
    std::lock_guard lock(mutex_);
    if (broken_) return -2;
    // A reply that came after its request had timed out must not answer this one.
    if (serial_) ::tcflush(fd_, TCIFLUSH);
    const long long deadline = NowMs() + timeoutMs_;
    std::string request(line);
    request += '\n';
    if (!WriteAll(request, deadline) || !WriteAll(body, deadline) || !ReadLine(reply, deadline)) {
        if (!serial_) broken_ = true;
        return -2;
    }
    return 0;
}

bool Connection::WriteAll(std::string_view bytes, long long deadline) {
    while (!bytes.empty()) {
        const ssize_t n = serial_ ? ::write(fd_, bytes.data(), bytes.size())
                                  : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd_, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool Connection::ReadLine(std::string& line, long long deadline) {
    line.clear();
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd_, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            if (line.size() >= comapi_wire::kMaxLineLength) return false;
            line += c;
        } else if (n == 0 && !serial_) {
            return false;  // the printer hung up
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd_, POLLIN, deadline)) return false;
        } else {
            return false;
        }
    }
}
