#include "server/listener.h"

#include "core/cp1252.h"
#include "core/log.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <poll.h>
#include <sys/socket.h>

Listener::Listener(Log& log, QObject* parent) : QObject(parent), log_(log) {
    gbClientFree.fill(true);
    gbClientFree[0] = false;
    connect(&listener_, &QTcpServer::newConnection, this, &Listener::tcpServer_ConnectionRequest);
}

Listener::~Listener() {
    for (const Connection& c : tcpServer_)
        if (c.socket) {
            c.socket->disconnect(this);
            c.socket->abort();
        }
}

bool Listener::MainInitTCP(qint32 port) {
    listener_.close();
    if (port < 0 || port > 65535) {
        log_.LogWrite(QStringLiteral("MainInitTCP failed. Error: 380 Invalid property value"));
        return false;
    }
    if (!listener_.listen(listenAddress, quint16(port))) {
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

bool Listener::SendData(qint16 index, const QString& text) {
    if (index < 1 || index > kClientSlots) return false;
    const Connection& c = tcpServer_[size_t(index)];
    if (!c.socket || c.closed || c.socket->state() != QAbstractSocket::ConnectedState) return false;
    // A client that keeps sending requests but never reads would otherwise
    // have its replies held here without end, each larger than its request.
    if (c.socket->bytesToWrite() > kMaxPendingReply) return false;
    const QByteArray bytes = ToCp1252(text);
    // Straight to the connection when no earlier reply waits in the socket's
    // buffer (the usual case, and the order stays as sent); what the system
    // does not take at once waits there for the event loop as before.
    qint64 sent = 0;
    if (c.socket->bytesToWrite() == 0) {
        const ssize_t n = ::send(int(c.socket->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent = n;
    }
    if (sent == bytes.size()) return true;
    if (c.socket->write(bytes.constData() + sent, bytes.size() - sent) < 0) return false;
    // Out at once rather than at the next pass of the event loop.
    c.socket->flush();
    return true;
}

bool Listener::ArrivalsWaiting() const {
    std::array<pollfd, kClientSlots + 1> fds{};
    nfds_t n = 0;
    if (listener_.isListening()) fds[n++] = pollfd{int(listener_.socketDescriptor()), POLLIN, 0};
    for (qint16 i = 1; i <= kClientSlots; ++i) {
        const Connection& c = tcpServer_[size_t(i)];
        if (!c.socket || c.handling || c.closed) continue;
        if (c.socket->bytesAvailable() > 0) return true;
        fds[n++] = pollfd{int(c.socket->socketDescriptor()), POLLIN, 0};
    }
    // A closing client or a failed connection counts too: the loop has
    // something to do for it.
    return poll(fds.data(), n, 0) > 0;
}

void Listener::tcpServer_ConnectionRequest() {
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        const qint16 slot = MainGetFreeConnection();
        if (slot < 0) {
            // All slots are busy: no slot, no reply, no log line; closing it
            // tells the client at once instead of leaving it waiting.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        // A client whose machine vanishes without closing would otherwise
        // hold its slot until the program ends.
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setReadBufferSize(kReadBufferSize);
        tcpServer_[size_t(slot)] = Connection{socket};
        gbClientFree[size_t(slot)] = false;
        gsClientBuffer[size_t(slot)].clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, slot] { tcpServer_DataArrival(slot); });
        connect(socket, &QTcpSocket::disconnected, this, [this, slot] { tcpServer_Close(slot); });
        // Data that came with the connection, before the signals were connected.
        if (socket->bytesAvailable() > 0) tcpServer_DataArrival(slot);
    }
}

void Listener::tcpServer_DataArrival(qint16 index) {
    Connection& c = tcpServer_[size_t(index)];
    // An arrival during the handler's yield is taken by the loop below when
    // the handler returns.
    if (!c.socket || c.handling) return;
    QTcpSocket* socket = c.socket;
    c.handling = true;
    while (!c.closed && socket->bytesAvailable() > 0) {
        // The text stays in the socket's buffer, and the buffer is capped at
        // what it holds, until the handler is done: the socket reads nothing
        // more meanwhile, so it can neither grow nor see the client's end of
        // stream and close before the reply is written. A client that sends
        // its request and shuts down its side still gets its reply.
        const qint64 size = socket->bytesAvailable();
        socket->setReadBufferSize(size);
        const QString text = FromCp1252(socket->peek(size));
        emit dataArrival(text, index);
        // A connection that closed meanwhile is let go below, rest and all.
        if (c.closed) break;
        socket->skip(size);
        socket->setReadBufferSize(kReadBufferSize);
    }
    c.handling = false;
    if (c.closed) Release(index);
}

void Listener::tcpServer_Close(qint16 index) {
    Connection& c = tcpServer_[size_t(index)];
    if (!c.socket) return;
    c.closed = true;
    // The handler on the stack still uses the socket; it lets it go itself.
    if (!c.handling) Release(index);
}

void Listener::Release(qint16 index) {
    QTcpSocket* socket = tcpServer_[size_t(index)].socket;
    tcpServer_[size_t(index)] = Connection{};
    socket->disconnect(this);
    socket->deleteLater();
    gbClientFree[size_t(index)] = true;
    gsClientBuffer[size_t(index)].clear();
    emit connectionClosed(index);
}
