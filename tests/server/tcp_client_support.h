#pragma once
#include "support/wait_for.h"

#include <QByteArray>
#include <QFile>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <functional>
#include <memory>

// A client of the server on loopback, driven from the test's own thread: the
// server's side runs while the test waits in the event loop.
class TestClient {
public:
    explicit TestClient(quint16 port) : socket_(std::make_unique<QTcpSocket>()) {
        QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { received += socket_->readAll(); });
        socket_->connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    bool connected() { return WaitFor([this] { return socket_->state() == QAbstractSocket::ConnectedState; }); }
    bool closedByPeer(int ms = 5000) {
        return WaitFor([this] { return socket_->state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    void send(const QByteArray& bytes) {
        socket_->write(bytes);
        socket_->flush();
    }
    // Waits until at least n bytes have come; all of them.
    QByteArray receive(qsizetype n, int ms = 5000) {
        WaitFor([&] { return received.size() >= n; }, ms);
        return received;
    }
    // Sends a request and waits for a reply that ends with tail.
    QByteArray request(const QByteArray& bytes, int ms = 5000) {
        received.clear();
        send(bytes);
        WaitFor([&] { return !received.isEmpty(); }, ms);
        // A reply arrives in one piece on loopback; a short wait catches any rest.
        WaitFor([] { return false; }, 20);
        return received;
    }
    void close() { socket_->disconnectFromHost(); }
    QTcpSocket& socket() { return *socket_; }

    QByteArray received;

private:
    std::unique_ptr<QTcpSocket> socket_;
};

// A blocking client socket on loopback, for clients that run on threads of
// their own while the server's loop runs on the test's thread; -1 on failure.
inline int ConnectRaw(quint16 port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

inline bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Everything the peer sends until it closes (or the receive times out).
inline QByteArray ReadToEnd(int fd) {
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
    return got;
}

inline qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

