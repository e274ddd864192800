#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <functional>
#include <memory>

// Runs the event loop until pred holds or the time is up; the result of pred.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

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
