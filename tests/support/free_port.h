#pragma once
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port that was free a moment ago, for a program of a test to listen on.
// It is taken below the system's range of ephemeral ports: a port from that
// range (the system's choice for a listener on port 0) can be given to any
// client socket or simulator of a test running beside this one before the
// program binds it.
inline quint16 FreePort() {
    constexpr quint16 kFirst = 20000;
    constexpr quint16 kCount = 12000;  // up to 31999; the ephemeral range starts at 32768
    quint16 port = static_cast<quint16>(kFirst + QRandomGenerator::global()->bounded(kCount));
    for (int tries = 0; tries < 200; ++tries) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port)) return port;
        port = static_cast<quint16>(kFirst + (port - kFirst + 1) % kCount);
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A loopback port where a connection is refused for as long as this object
// lives. A port that was merely free a moment ago can be taken by a test
// running beside this one, and then a connection there succeeds; a socket
// bound without SO_REUSEADDR and never listening holds the port and refuses.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when no port could be held.
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};
