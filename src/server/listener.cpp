#include "server/listener.h"

#include "core/cp1252.h"
#include "core/log.h"

#include <QPointer>
#include <QTcpSocket>

Listener::Listener(Log& log, QObject* parent) : QObject(parent), log_(log) {
    gbClientFree.fill(true);
    gbClientFree[0] = false;
    connect(&listener_, &QTcpServer::newConnection, this, &Listener::tcpServer_ConnectionRequest);
}

Listener::~Listener() {
    for (QTcpSocket* socket : tcpServer_)
        if (socket) {
            socket->disconnect(this);
            socket->abort();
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

QString Listener::LocalIP() const { return listener_.serverAddress().toString(); }

bool Listener::SendData(qint16 index, const QString& text) {
    if (index < 1 || index > kClientSlots) return false;
    QTcpSocket* socket = tcpServer_[size_t(index)];
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return false;
    // A client that keeps sending requests but never reads would otherwise
    // have its replies held here without end, each larger than its request.
    if (socket->bytesToWrite() > kMaxPendingReply) return false;
    return socket->write(ToCp1252(text)) >= 0;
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
        tcpServer_[size_t(slot)] = socket;
        gbClientFree[size_t(slot)] = false;
        gsClientBuffer[size_t(slot)].clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, slot] { tcpServer_DataArrival(slot); });
        connect(socket, &QTcpSocket::disconnected, this, [this, slot] { tcpServer_Close(slot); });
        // Data that came with the connection, before the signals were connected.
        if (socket->bytesAvailable() > 0) tcpServer_DataArrival(slot);
    }
}

void Listener::tcpServer_DataArrival(qint16 index) {
    QPointer<QTcpSocket> socket = tcpServer_[size_t(index)];
    // The handler yields at its end. Bytes that arrive on this connection
    // meanwhile raise no second readyRead (Qt does not emit it recursively),
    // so they are taken here as the next arrival instead of waiting for more.
    while (socket && tcpServer_[size_t(index)] == socket && socket->bytesAvailable() > 0) {
        const QString text = FromCp1252(socket->readAll());
        if (onDataArrival) onDataArrival(text, index);
    }
}

void Listener::tcpServer_Close(qint16 index) {
    QTcpSocket* socket = tcpServer_[size_t(index)];
    tcpServer_[size_t(index)] = nullptr;
    if (socket) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    gbClientFree[size_t(index)] = true;
    gsClientBuffer[size_t(index)].clear();
}
