#pragma once
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <array>
#include <functional>

class Log;
class QTcpSocket;

// The listener and its 32 client connections. Element 0 of the original
// socket array is the listener (a QTcpServer here); elements 1..32 are the
// client slots, one QTcpSocket each. Text on the wire is Windows-1252.
//
// The server never closes a client itself: a connection ends when its client
// closes it. The one exception is a client beyond the 32nd, which is closed at
// once without a reply so that it does not wait for an answer that never comes.
class Listener : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 kClientSlots = 32;
    // Reply bytes that may wait for a client to read them; see SendData.
    static constexpr qint64 kMaxPendingReply = 1 << 20;

    explicit Listener(Log& log, QObject* parent = nullptr);
    ~Listener() override;

    // Closes the listener (clients stay connected) and listens on port; false
    // after a logged failure ("MainInitTCP failed. Error: ...").
    bool MainInitTCP(qint32 port);
    // The lowest free client slot 1..32; -1 when all are busy.
    qint16 MainGetFreeConnection() const;

    // Sends a text to client slot index; false when there is no connection,
    // or when the client has left more than kMaxPendingReply bytes of earlier
    // replies unread (this one is then dropped).
    bool SendData(qint16 index, const QString& text);

    bool isListening() const { return listener_.isListening(); }
    quint16 LocalPort() const { return listener_.serverPort(); }
    QString LocalIP() const;

    // The address the listener binds to: every interface in the server, the
    // loopback address in tests.
    QHostAddress listenAddress = QHostAddress::Any;

    // Called once for every arrival of data on client slot index, with the
    // received text.
    std::function<void(const QString& data, qint16 index)> onDataArrival;

    // Slot table, indexes 0..32 (0 belongs to the listener and is unused).
    std::array<bool, kClientSlots + 1> gbClientFree;
    std::array<QString, kClientSlots + 1> gsClientBuffer;

private:
    void tcpServer_ConnectionRequest();
    void tcpServer_DataArrival(qint16 index);
    void tcpServer_Close(qint16 index);

    Log& log_;
    QTcpServer listener_;
    std::array<QTcpSocket*, kClientSlots + 1> tcpServer_{};
};
