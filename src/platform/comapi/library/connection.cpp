#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/comapi/serial_speed.h"
#include "platform/comapi/zpl_wire.h"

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
    // The last command of a call may answer nothing (a restart): it must
    // still reach the printer. A serial port's close would wait for its
    // output for half a minute by default, and a printer that sent XOFF and
    // went quiet would hold it that long, so the output gets a short while
    // and what is left then goes. A TCP socket closed with unread input is
    // reset, and the reset may overtake what was sent: the input is read first.
    if (serial_) {
        const long long deadline = NowMs() + 500;
        int queued = 0;
        while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && NowMs() < deadline)
            ::usleep(2000);
        if (queued > 0) ::tcflush(fd_, TCOFLUSH);
    } else {
        DiscardInput();
        ::shutdown(fd_, SHUT_WR);
    }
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

int32_t Connection::Exchange(std::string_view request, std::size_t answers,
                             std::vector<std::string>& replies, int extraMs) {
    std::lock_guard lock(mutex_);
    replies.clear();
    if (broken_) return -2;
    DiscardInput();
    // A format that an earlier connection left half sent would swallow this
    // request: the first one on a connection ends it. A printer that has no
    // format open ignores the ^XZ.
    std::string ended;
    if (fresh_) {
        ended = "^XZ";
        ended += request;
        request = ended;
        fresh_ = false;
    }
    const long long deadline = NowMs() + timeoutMs_ + TransferMs(request.size()) + extraMs;
    bool ok = WriteAll(request, deadline);
    while (ok && replies.size() < answers) {
        replies.emplace_back();
        ok = ReadAnswer(replies.back(), deadline);
    }
    if (ok) return 0;
    broken_ = true;
    replies.clear();
    return -2;
}

void Connection::DiscardInput() {
    input_.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && !serial_) broken_ = true;
        return;
    }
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

bool Connection::ReadAnswer(std::string& answer, long long deadline) {
    // Room for the largest answer, a stored format read back, and its frame.
    constexpr std::size_t kMaxAnswer = comapi_wire::kMaxLayoutLength + 4096;
    for (;;) {
        const std::size_t stx = input_.find(comapi_wire::kStx);
        if (stx != std::string::npos) {
            const std::size_t etx = input_.find(comapi_wire::kEtx, stx + 1);
            if (etx != std::string::npos) {
                answer.assign(input_, stx + 1, etx - stx - 1);
                input_.erase(0, etx + 1);
                return true;
            }
            if (input_.size() - stx > kMaxAnswer) return false;
        } else {
            input_.clear();  // nothing but line ends between frames
        }
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            input_.append(buffer, static_cast<std::size_t>(n));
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
