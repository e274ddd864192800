#include "server/listener.h"

#include "core/cp1252.h"
#include "core/log.h"

#include <QNetworkInterface>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Listener::Listener(Log& log, QObject* parent)
    : QObject(parent), log_(log), readBuffer_(size_t(kReadBufferSize)) {
    gbClientFree.fill(true);
    gbClientFree[0] = false;
    listener_.accepted = [this](int descriptor) { tcpServer_ConnectionRequest(descriptor); };
}

Listener::~Listener() {
    for (const Connection& c : tcpServer_)
        if (c.descriptor >= 0) ::close(c.descriptor);
}

namespace {

// A listening socket on address and port, made here rather than by
// QTcpServer so that a failure is known by the system's own error number;
// -1 with errno set on failure. The wildcard address takes IPv4 and IPv6.
int ListeningSocket(const QHostAddress& address, quint16 port) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int family = AF_INET;
    const bool any = address.protocol() == QAbstractSocket::AnyIPProtocol;
    if (any || address.protocol() == QAbstractSocket::IPv6Protocol) {
        family = AF_INET6;
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = any ? Q_IPV6ADDR{} : address.toIPv6Address();
        memcpy(&a.sin6_addr, &bytes, sizeof a.sin6_addr);
        size = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof a;
    }
    int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 && any && errno == EAFNOSUPPORT) {
        // A machine without IPv6 listens on every IPv4 address instead.
        family = AF_INET;
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a = sockaddr_in{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        size = sizeof a;
        fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) return -1;
    const int on = 1;
    const int v6only = any ? 0 : 1;
    // A restarted server takes its port back at once, though connections of
    // the last run still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

bool Listener::MainInitTCP(qint32 port) {
    listener_.close();
    if (port < 0 || port > 65535) {
        log_.LogWrite(QStringLiteral("MainInitTCP failed. Error: 380 Invalid property value"));
        return false;
    }
    const int fd = ListeningSocket(listenAddress, quint16(port));
    if (fd < 0) {
        const int error = errno;
        log_.LogWrite(QStringLiteral("MainInitTCP failed. Error: ") + QString::number(error) + QLatin1Char(' ') +
                      QString::fromLocal8Bit(strerror(error)));
        return false;
    }
    if (!listener_.setSocketDescriptor(fd)) {
        ::close(fd);
        log_.LogWrite(QStringLiteral("MainInitTCP failed. Error: ") + QString::number(int(listener_.serverError())) +
                      QLatin1Char(' ') + listener_.errorString());
        return false;
    }
    return true;
}

qint16 Listener::MainGetFreeConnection() const {
    for (qint16 i = 1; i <= kClientSlots; ++i)
        if (gbClientFree[size_t(i)]) return i;
    return -1;
}

QString Listener::LocalIP() const {
    const QHostAddress bound = listener_.serverAddress();
    if (bound != QHostAddress::Any && bound != QHostAddress::AnyIPv4 && bound != QHostAddress::AnyIPv6)
        return bound.toString();
    // The wildcard address means nothing to another machine. The suite's
    // clients connect over IPv4.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto up = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
        if ((nic.flags() & up) != up || (nic.flags() & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress& a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
        }
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

qint64 Listener::PendingReplyBytes(qint16 index) const {
    if (index < 1 || index > kClientSlots) return 0;
    return tcpServer_[size_t(index)].unsent.size();
}

namespace {

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

bool Listener::SendData(qint16 index, const QString& text) {
    if (index < 1 || index > kClientSlots) return false;
    Connection& c = tcpServer_[size_t(index)];
    if (c.descriptor < 0 || c.closed) return false;
    // A client that keeps sending requests but never reads would otherwise
    // have its replies held here without end, each larger than its request.
    if (c.unsent.size() > kMaxPendingReply) return false;
    const QByteArray bytes = ToCp1252(text);
    // Straight to the connection when no earlier reply waits (the usual
    // case); what the system does not take at once waits here, in order, for
    // the connection to take more.
    qsizetype sent = 0;
    if (c.unsent.isEmpty()) {
        const ssize_t n = ::send(c.descriptor, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A failed connection is let go when its failure is read, by the
        // event loop, not under the caller.
        if (n < 0 && !WouldBlock()) return false;
        if (n > 0) sent = n;
    }
    if (sent == bytes.size()) return true;
    c.unsent.append(bytes.constData() + sent, bytes.size() - sent);
    c.writer->setEnabled(true);
    return true;
}

void Listener::WriteWaiting(qint16 index) {
    Connection& c = tcpServer_[size_t(index)];
    if (c.descriptor < 0) return;
    while (!c.unsent.isEmpty()) {
        const ssize_t n = ::send(c.descriptor, c.unsent.constData(), size_t(c.unsent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && WouldBlock()) return;
        if (n <= 0) {
            // The client is gone; reading tells the rest.
            c.unsent.clear();
            break;
        }
        c.unsent.remove(0, n);
    }
    c.writer->setEnabled(false);
    if (c.finished) tcpServer_Close(index);
}

bool Listener::ArrivalsWaiting() const {
    std::array<pollfd, kClientSlots + 1> fds{};
    nfds_t n = 0;
    if (listener_.isListening()) fds[n++] = pollfd{int(listener_.socketDescriptor()), POLLIN, 0};
    for (qint16 i = 1; i <= kClientSlots; ++i) {
        const Connection& c = tcpServer_[size_t(i)];
        if (c.descriptor < 0 || c.handling || c.closed || c.finished) continue;
        fds[n++] = pollfd{c.descriptor, POLLIN, 0};
    }
    // A closing client or a failed connection counts too: the loop has
    // something to do for it.
    return poll(fds.data(), n, 0) > 0;
}

void Listener::tcpServer_ConnectionRequest(int descriptor) {
    const qint16 slot = MainGetFreeConnection();
    if (slot < 0) {
        // All slots are busy: no slot, no reply, no log line; closing it
        // tells the client at once instead of leaving it waiting.
        ::close(descriptor);
        return;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    // A client whose machine vanishes without closing would otherwise hold
    // its slot until the program ends.
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    Connection& c = tcpServer_[size_t(slot)];
    c = Connection{};
    c.descriptor = descriptor;
    c.accepted = ++accepts_;
    c.reader = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    c.writer = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    c.writer->setEnabled(false);
    connect(c.reader, &QSocketNotifier::activated, this, [this, slot] { tcpServer_DataArrival(slot); });
    connect(c.writer, &QSocketNotifier::activated, this, [this, slot] { WriteWaiting(slot); });
    gbClientFree[size_t(slot)] = false;
    gsClientBuffer[size_t(slot)].clear();
}

void Listener::tcpServer_DataArrival(qint16 index) {
    // The loop reports ready connections in an order of its own; the one
    // reported is not necessarily the one whose data came first.
    if (const qint16 next = NextArrival(index); next > 0) Read(next);
}

qint16 Listener::NextArrival(qint16 reported) {
    // Alone, the connection reported is the one to read, without asking.
    bool alone = true;
    for (qint16 i = 1; i <= kClientSlots && alone; ++i) {
        const Connection& c = tcpServer_[size_t(i)];
        alone = i == reported || c.descriptor < 0 || c.handling || c.finished;
    }
    if (alone) {
        const Connection& c = tcpServer_[size_t(reported)];
        return c.descriptor < 0 || c.handling || c.finished ? 0 : reported;
    }
    // The connections whose data has not been seen yet are asked now; what
    // they have came after the data already seen on the others.
    std::array<pollfd, kClientSlots> fds{};
    std::array<qint16, kClientSlots> slotOf{};
    nfds_t asked = 0;
    for (qint16 i = 1; i <= kClientSlots; ++i) {
        const Connection& c = tcpServer_[size_t(i)];
        if (c.descriptor < 0 || c.handling || c.finished || c.readySince != 0) continue;
        slotOf[asked] = i;
        fds[asked++] = pollfd{c.descriptor, POLLIN, 0};
    }
    if (asked > 0 && poll(fds.data(), asked, 0) > 0) {
        ++looks_;
        for (nfds_t k = 0; k < asked; ++k)
            if (fds[k].revents != 0) tcpServer_[size_t(slotOf[k])].readySince = looks_;
    }
    qint16 next = 0;
    for (qint16 i = 1; i <= kClientSlots; ++i) {
        const Connection& c = tcpServer_[size_t(i)];
        if (c.descriptor < 0 || c.handling || c.finished || c.readySince == 0) continue;
        if (next == 0) {
            next = i;
            continue;
        }
        const Connection& best = tcpServer_[size_t(next)];
        if (c.readySince < best.readySince || (c.readySince == best.readySince && c.accepted < best.accepted))
            next = i;
    }
    return next;
}

void Listener::Read(qint16 index) {
    Connection& c = tcpServer_[size_t(index)];
    c.readySince = 0;
    const ssize_t n = ::recv(c.descriptor, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
    if (n < 0 && WouldBlock()) return;
    if (n < 0) {
        c.unsent.clear();
        tcpServer_Close(index);
        return;
    }
    if (n == 0) {
        // The client has finished sending; a client that shuts down its side
        // after its request still gets its replies before the end.
        c.finished = true;
        c.reader->setEnabled(false);
        if (c.unsent.isEmpty()) tcpServer_Close(index);
        return;
    }
    // Nothing more is read from the connection until the handler is done:
    // what the client sends meanwhile waits in its own TCP window, and its
    // end of stream is seen only after the reply has been written.
    c.handling = true;
    c.reader->setEnabled(false);
    const QString text = FromCp1252(QByteArray::fromRawData(readBuffer_.data(), qsizetype(n)));
    emit dataArrival(text, index);
    c.handling = false;
    // A connection that closed meanwhile is let go now.
    if (c.closed) Release(index);
    else c.reader->setEnabled(true);
}

void Listener::tcpServer_Close(qint16 index) {
    Connection& c = tcpServer_[size_t(index)];
    if (c.descriptor < 0) return;
    c.closed = true;
    // The handler on the stack still uses the connection; it lets it go itself.
    if (!c.handling) Release(index);
}

void Listener::Release(qint16 index) {
    Connection& c = tcpServer_[size_t(index)];
    // The notifiers may be the ones whose signal runs now.
    for (QSocketNotifier* n : {c.reader, c.writer}) {
        n->setEnabled(false);
        n->disconnect(this);
        n->deleteLater();
    }
    ::close(c.descriptor);
    c = Connection{};
    gbClientFree[size_t(index)] = true;
    gsClientBuffer[size_t(index)].clear();
    emit connectionClosed(index);
}
