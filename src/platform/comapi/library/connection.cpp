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
        // A hung-up line keeps reporting itself readable with nothing to
        // read; the callers only wait when a read or write found nothing, so
        // a hang-up or error here ends the wait at once.
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
        return (p.revents & events) != 0;
    }
}

// "<baud>,n,8,1,x", letters in either case: the only framing the printers use.
bool ParseSerialSettings(const std::string& settings, speed_t& speed, int& rate) {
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
    if (known) {
        speed = *known;
        rate = *baud;
    }
    return known.has_value();
}

}  // namespace

// On TCP the bytes are bounded by a slow network's rate rather than a line's.
constexpr long long kTcpBytesPerSecond = 100 * 1024;

Connection::Connection(int fd, bool serial, int baud, int timeoutMs)
    : fd_(fd), serial_(serial), baud_(baud), timeoutMs_(timeoutMs) {}

long long Connection::TransferMs(std::size_t bytes) const {
    const auto n = static_cast<long long>(bytes);
    // Ten bits a byte on the line (start, eight data, stop), and a quarter
    // more for the printer's own pauses.
    if (serial_) return n * 10 * 1000 * 5 / 4 / baud_;
    return n * 1000 / kTcpBytesPerSecond;
}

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
    std::unique_ptr<Connection> connection(new Connection(fd, false, 0, timeoutMs));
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
    int baud = 0;
    if (!ParseSerialSettings(settings, speed, baud)) return {nullptr, -1};
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, -2};
    std::unique_ptr<Connection> connection(new Connection(fd, true, baud, timeoutMs));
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

int32_t Connection::Exchange(std::string_view line, std::string_view body, std::string& reply,
                             int extraMs) {
    std::lock_guard lock(mutex_);
    if (hungUp_) return -2;
    // A reply that came after its request had timed out, or a second reply
    // to one request, must not answer this one.
    if (DiscardInput()) inStep_ = false;
    if (!inStep_ && !Resync()) return -2;
    std::string request(line);
    request += '\n';
    const long long deadline =
        NowMs() + timeoutMs_ + TransferMs(request.size() + body.size()) + extraMs;
    std::size_t lineSent = 0;
    std::size_t bodySent = 0;
    if (WriteAll(request, deadline, &lineSent) && WriteAll(body, deadline, &bodySent)) {
        // A second answer to an earlier SYNC is no answer to this request.
        while (ReadLine(reply, deadline)) {
            if (reply.compare(0, comapi_wire::kSyncVerb.size(), comapi_wire::kSyncVerb) != 0) return 0;
        }
    }
    inStep_ = false;
    // Only a request line that went out whole makes the printer wait for its body.
    unsentBody_ = lineSent == request.size() ? body.size() - bodySent : 0;
    inFlight_ = request.size() + body.size();
    return -2;
}

void Connection::LoseStep() {
    std::lock_guard lock(mutex_);
    inStep_ = false;
}

bool Connection::DiscardInput() {
    bool any = false;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 && !serial_) hungUp_ = true;
            return any;
        }
    }
}

bool Connection::Resync() {
    if (hungUp_) return false;
    const std::string token = std::string(comapi_wire::kSyncVerb) + " " + std::to_string(++syncCount_);
    // The line end first ends any request line cut off in the middle; the
    // printer answers the stray line, and the answer is thrown away below.
    const std::string sync = "\n" + token + "\n";
    const long long deadline =
        NowMs() + timeoutMs_ + TransferMs(inFlight_ + unsentBody_ + sync.size());
    // A cut-off body is filled up; its checksum no longer fits, so the
    // printer refuses it rather than storing half a layout.
    while (unsentBody_ > 0) {
        const std::string filler(std::min<std::size_t>(unsentBody_, 4096), ' ');
        std::size_t sent = 0;
        const bool ok = WriteAll(filler, deadline, &sent);
        unsentBody_ -= sent;
        if (!ok) return false;
    }
    if (!WriteAll(sync, deadline)) return false;
    std::string line;
    do {
        if (!ReadLine(line, deadline, true)) return false;
    } while (line != token);
    inStep_ = true;
    inFlight_ = 0;
    return true;
}

bool Connection::WriteAll(std::string_view bytes, long long deadline, std::size_t* written) {
    while (!bytes.empty()) {
        const ssize_t n = serial_ ? ::write(fd_, bytes.data(), bytes.size())
                                  : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            if (written) *written += static_cast<std::size_t>(n);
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

bool Connection::ReadLine(std::string& line, long long deadline, bool tolerant) {
    line.clear();
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd_, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            if (line.size() < comapi_wire::kMaxLineLength) line += c;
            else if (!tolerant) return false;
        } else if (n == 0 && !serial_) {
            hungUp_ = true;
            return false;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd_, POLLIN, deadline)) return false;
        } else {
            return false;
        }
    }
}
