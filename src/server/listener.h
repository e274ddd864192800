#pragma once
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <array>
#include <functional>
#include <vector>

class Log;
class QSocketNotifier;

// The listening socket. It hands every accepted connection over as a plain
// descriptor: the listener reads and writes its connections itself, with one
// system call for each, and no socket object with buffers of its own stands
// between a request and its handler.
class DescriptorServer : public QTcpServer {
public:
    std::function<void(int descriptor)> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted(int(descriptor)); }
};

// The listener and its 32 client connections. Element 0 of the original
// socket array is the listener (a QTcpServer here); elements 1..32 are the
// client slots, one connected descriptor each. Text on the wire is
// Windows-1252.
//
// The server never closes a client itself: a connection ends when its client
// closes it. The one exception is a client beyond the 32nd, which is closed at
// once without a reply so that it does not wait for an answer that never comes.
//
// The handler of an arrival yields to the event loop, so everything that can
// happen to a connection can happen while its own handler is on the stack. A
// connection's descriptor therefore lives until no handler for it runs any
// more, and nothing is read from a connection while its handler runs: what
// arrives meanwhile is read and handled after it returns, never inside it.
//
// Connections are read in the order their data came, not in the order the
// event loop happens to report them: a client that writes one request per
// new connection must find them handled in the order it wrote them. Which
// connections have data is asked of the system whenever one is reported;
// those found ready at the same moment go in the order they were accepted.
class Listener : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 kClientSlots = 32;
    // Reply bytes that may wait for a client to read them; see SendData.
    static constexpr qint64 kMaxPendingReply = 1 << 20;
    // What is read from a connection and not yet handled. One arrival is at
    // most this much, and a client that sends faster than it is served waits
    // in its own TCP window instead of in the server's memory. Larger than
    // any request the field routines accept and any add-in frame.
    static constexpr qint64 kReadBufferSize = 128 * 1024;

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
    // The address that the suite's other programs reach the listener on:
    // the bound address, or, when it listens on every address, the first
    // address of this machine that is not loopback (loopback when it has none).
    QString LocalIP() const;

    // The address the listener binds to: every interface in the server, the
    // loopback address in tests.
    QHostAddress listenAddress = QHostAddress::Any;

    // Whether a new connection or text from a client waits to be handled by
    // the event loop, asked of the system at once. The connections whose
    // handler is running do not count: what waits there is theirs to take.
    bool ArrivalsWaiting() const;

    // Slot 1..32: whether it has no connection, and its add-in buffer.
    bool ClientFree(qint16 index) const { return gbClientFree[size_t(index)]; }
    QString& ClientBuffer(qint16 index) { return gsClientBuffer[size_t(index)]; }
    // Reply bytes of slot index that the system has not taken yet.
    qint64 PendingReplyBytes(qint16 index) const;

signals:
    // Once for every arrival of data on client slot index, with the text.
    void dataArrival(const QString& data, qint16 index);
    // Slot index has been freed: its client closed the connection.
    void connectionClosed(qint16 index);

private:
    void tcpServer_ConnectionRequest(int descriptor);
    // The loop has reported connection index ready.
    void tcpServer_DataArrival(qint16 index);
    // The ready connection whose data came first; 0 when none.
    qint16 NextArrival(qint16 reported);
    void Read(qint16 index);
    void tcpServer_Close(qint16 index);
    void WriteWaiting(qint16 index);
    void Release(qint16 index);

    // Per slot. The handler of an arrival is on the stack (reading waits
    // meanwhile); the client has closed or the connection failed; the client
    // has finished sending and the connection ends once its replies are out.
    struct Connection {
        int descriptor = -1;
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
        QByteArray unsent;
        // When it was accepted, and when its waiting data was first seen
        // (0: none seen), both counted up in this listener's own order.
        quint64 accepted = 0;
        quint64 readySince = 0;
        bool handling = false;
        bool closed = false;
        bool finished = false;
    };

    Log& log_;
    DescriptorServer listener_;
    // What one read takes from a connection; it is handed on as text before
    // any other handler can run, so all connections share it.
    std::vector<char> readBuffer_;
    // Slot table, indexes 0..32 (0 belongs to the listener and is unused).
    std::array<bool, kClientSlots + 1> gbClientFree;
    std::array<QString, kClientSlots + 1> gsClientBuffer;
    std::array<Connection, kClientSlots + 1> tcpServer_{};
    quint64 accepts_ = 0;
    quint64 looks_ = 0;
};
