#include "server/listener.h"

#include "server_fixture_support.h"
#include "tcp_client_support.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <atomic>
#include <thread>
#include <functional>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

int BusySlots(const Listener& l) {
    int n = 0;
    // Slots are numbered from 1, so the upper bound is included.
    for (int i = 1; i <= Listener::kClientSlots; ++i) n += l.ClientFree(i) ? 0 : 1;
    return n;
}

// The process's TCP sockets that have keep-alive switched on.
int KeepAliveSockets() {
    int n = 0;
    // Sockets are not regular files; without the System filter the listing would leave them out.
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        int on = 0;
        socklen_t size = sizeof on;
        // The call fails for descriptors that are not sockets, which drops them from the count.
        if (getsockopt(name.toInt(), SOL_SOCKET, SO_KEEPALIVE, &on, &size) == 0 && on) ++n;
    }
    return n;
}

// A listener on loopback whose handler answers every arrival with
// "<slot>:<text>", so a client sees which slot it was given.
class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before MainInitTCP, which starts the listening.
        listener.listenAddress = QHostAddress::LocalHost;
        handler = [this](const QString& data, qint16 index) {
            arrivals.push_back({data, index});
            listener.SendData(index, QString::number(index) + QLatin1Char(':') + data);
        };
        // The lambda looks up the handler at each arrival, so a test can assign another one after
        // SetUp without connecting again.
        QObject::connect(&listener, &Listener::dataArrival,
                         [this](const QString& data, qint16 index) { handler(data, index); });
        // Port 0 lets the system choose, so test runs do not collide; the chosen number is read
        // back for the clients.
        ASSERT_TRUE(listener.MainInitTCP(0));
        port = listener.LocalPort();
    }

    // Connects a client and waits until exactly expectedBusy slots are taken, the new one
    // included. The kernel can complete a connection before the server has accepted it, so without
    // this wait the order in which slots are given would not be certain.
    std::unique_ptr<TestClient> Connect(int expectedBusy) {
        auto client = std::make_unique<TestClient>(port);
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(WaitFor([&] { return BusySlots(listener) == expectedBusy; }));
        return client;
    }

    // Declared before the listener, which is constructed with its log and must be destroyed first.
    ServerFixture fx;
    Listener listener{fx.core->log};
    quint16 port = 0;
    std::vector<std::pair<QString, qint16>> arrivals;
    // What every arrival runs; a test may replace it.
    std::function<void(const QString&, qint16)> handler;
};

TEST_F(ListenerTest, SlotsAreGivenLowestFirstAndAFreedSlotIsReused) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 1; i <= 3; ++i) clients.push_back(Connect(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(clients[size_t(i)]->request("x"), QByteArray::number(i + 1) + ":x");

    // The second client holds slot 2. With 1 and 3 still taken, 2 is the lowest free slot and goes
    // to the next client; after that the lowest is 4.
    clients[1]->close();
    ASSERT_TRUE(WaitFor([&] { return listener.ClientFree(2); }));
    EXPECT_EQ(listener.MainGetFreeConnection(), 2);
    auto again = Connect(3);
    EXPECT_EQ(again->request("y"), "2:y");
    EXPECT_EQ(listener.MainGetFreeConnection(), 4);
}

TEST_F(ListenerTest, TheThirtyThirdClientIsClosedAndTheOthersAreStillServed) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 1; i <= 32; ++i) clients.push_back(Connect(i));
    EXPECT_EQ(listener.MainGetFreeConnection(), -1);
    const QStringList logBefore = fx.LogEntries();

    // Made without Connect, whose wait would prove nothing here: the busy count is 32 before and
    // after.
    TestClient extra(port);
    EXPECT_TRUE(extra.closedByPeer());
    EXPECT_TRUE(extra.received.isEmpty());
    EXPECT_EQ(BusySlots(listener), 32);
    // Turning a client away leaves no log entry.
    EXPECT_EQ(fx.LogEntries(), logBefore);

    // Samples slots 1, 8, 15, 22 and 29.
    for (int i = 0; i < 32; i += 7)
        EXPECT_EQ(clients[size_t(i)]->request("z"), QByteArray::number(i + 1) + ":z");

    // One leaves: the next client gets its slot.
    clients[4]->close();
    ASSERT_TRUE(WaitFor([&] { return BusySlots(listener) == 31; }));
    // The client that left was at index 4 and so held slot 5, which the reply "5:n" shows to be
    // given again.
    auto next = Connect(32);
    EXPECT_EQ(next->request("n"), "5:n");
}

TEST_F(ListenerTest, DataThatArrivesWhileTheHandlerYieldsIsHandledNext) {
    // The handler yields after its reply, as the request handler does; a
    // client that sends its next request as soon as the reply is in must
    // still be answered.
    handler = [this](const QString& data, qint16 index) {
        arrivals.push_back({data, index});
        listener.SendData(index, QStringLiteral("re:") + data);
        // The condition is never true, so this runs the event loop for 100 ms with the handler
        // still on the stack. The client's "b" arrives within that time.
        WaitFor([] { return false; }, 100);
    };
    QTcpSocket client;
    QByteArray got;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        got += client.readAll();
        // The exact comparison holds only after the first reply, so "b" is sent once.
        if (got == "re:a") client.write("b");
    });
    client.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("a");
    EXPECT_TRUE(WaitFor([&] { return got == "re:are:b"; })) << got.toStdString();
    // Two arrivals show that the second request was neither lost nor joined to the first.
    EXPECT_EQ(arrivals.size(), 2u);
}

TEST_F(ListenerTest, RequestsOnNewConnectionsAreHandledInTheOrderTheyWereWritten) {
    // A client writes one request per new connection, back to back. The
    // first handler yields as the request handler does: once, or long enough
    // for the later arrivals to be handled inside its yield.
    enum class Later { BeforeTheLoopRuns, DuringAOneStepYield, DuringALongYield };
    constexpr int kRequests = 8;
    for (Later later : {Later::BeforeTheLoopRuns, Later::DuringAOneStepYield, Later::DuringALongYield}) {
        SCOPED_TRACE(int(later));
        std::vector<int> fds;
        QStringList handled;
        auto write = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const int fd = ConnectRaw(port);
                ASSERT_GE(fd, 0);
                const QByteArray text = QByteArray::number(i);
                WriteAll(fd, text.constData(), size_t(text.size()));
                fds.push_back(fd);
            }
        };
        handler = [&](const QString& data, qint16) {
            handled << data;
            if (handled.size() == 1 && later != Later::BeforeTheLoopRuns) {
                write(1, kRequests);
                if (later == Later::DuringALongYield) WaitFor([&] { return handled.size() == kRequests; }, 2000);
            }
            QCoreApplication::processEvents();
        };
        write(0, later == Later::BeforeTheLoopRuns ? kRequests : 1);
        EXPECT_TRUE(WaitFor([&] { return handled.size() == kRequests; }));
        EXPECT_EQ(handled.join(QLatin1Char(' ')).toStdString(), "0 1 2 3 4 5 6 7");
        for (int fd : fds) ::close(fd);
        ASSERT_TRUE(WaitFor([&] { return BusySlots(listener) == 0; }));
    }
}

TEST_F(ListenerTest, AReconnectingClientStartsWithAnEmptyBuffer) {
    handler = [this](const QString& data, qint16 index) {
        // Only collects and never replies, so the text stays in the slot's buffer as an unfinished
        // frame would.
        listener.ClientBuffer(index) += data;
    };
    auto client = Connect(1);
    client->send("{STARTKEVRA half a frame");
    ASSERT_TRUE(WaitFor([&] { return !listener.ClientBuffer(1).isEmpty(); }));
    client->close();
    ASSERT_TRUE(WaitFor([&] { return listener.ClientFree(1); }));
    // Checked while the slot is free: the buffer is already emptied when the client leaves.
    EXPECT_TRUE(listener.ClientBuffer(1).isEmpty());

    // Puts text into the buffer of the free slot, so that the next check shows a new connection
    // clearing it too, independently of the clearing at close.
    listener.ClientBuffer(1) = QStringLiteral("left from before");
    auto again = Connect(1);
    EXPECT_TRUE(listener.ClientBuffer(1).isEmpty());
}

TEST_F(ListenerTest, TextIsWindows1252BothWays) {
    auto client = Connect(1);
    // Byte 0x80 tells Windows-1252 from Latin-1: it is the euro sign in the first and a control
    // character in the second.
    EXPECT_EQ(client->request("\xe5\xe4\xf6 \x80"), "1:\xe5\xe4\xf6 \x80");
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].first, QStringLiteral(u"åäö €"));
}

TEST_F(ListenerTest, RepliesThatAClientDoesNotReadArePiledUpOnlyToABound) {
    qint64 handled = 0;
    int dropped = 0;
    int wrongSide = 0;
    qint64 mostPending = 0;
    qsizetype largestReply = 0;
    handler = [&](const QString& data, qint16 index) {
        // Read before the send, since the amount already waiting decides whether the reply is
        // taken.
        const qint64 pending = listener.PendingReplyBytes(index);
        const bool sent = listener.SendData(index, data);
        // Sent while at most the bound waits, dropped only beyond it.
        if (sent != (pending <= Listener::kMaxPendingReply)) ++wrongSide;
        if (!sent) ++dropped;
        mostPending = std::max(mostPending, listener.PendingReplyBytes(index));
        largestReply = std::max(largestReply, data.size());
        // Counts the input whether or not its reply was dropped, so the wait below can end when
        // everything sent has been handled.
        handled += data.size();
    };
    // A client with a small receive window that reads nothing, so that the
    // echoed bytes back up into the server.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Set before connecting, because the receive buffer shapes the window that is agreed on during
    // the handshake.
    const int window = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The client writes on the thread that also runs the server. A blocking write on a full socket
    // would stop the event loop that has to drain it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    // More than the kernel's buffers on both sides and the bound together.
    const qint64 total = 16 * Listener::kMaxPendingReply;
    const std::vector<char> chunk(65536, 'x');
    qint64 written = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            // Writes until the kernel takes no more, then leaves the loop so that the server can
            // read; the next check of the condition goes on from the same count.
            while (written < total) {
                const qint64 size = std::min<qint64>(qint64(chunk.size()), total - written);
                const ssize_t n = ::write(fd, chunk.data(), size_t(size));
                if (n <= 0) break;
                written += n;
            }
            return written == total && handled == total;
        },
        60000))
        << written << " written, " << handled << " handled";
    // Without a dropped reply the bound was never reached and the checks around it would show
    // nothing.
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(wrongSide, 0);
    // Never more than the bound and the one reply that crossed it.
    EXPECT_GT(mostPending, Listener::kMaxPendingReply);
    // A reply is still taken when exactly the bound is waiting, so the peak can exceed it by one
    // whole reply.
    EXPECT_LE(mostPending, Listener::kMaxPendingReply + qint64(largestReply));
    ::close(fd);
}

TEST_F(ListenerTest, ATakenPortFailsAndIsLogged) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    EXPECT_FALSE(listener.MainInitTCP(other.serverPort()));
    EXPECT_FALSE(listener.isListening());
    const QStringList log = fx.LogEntries();
    ASSERT_FALSE(log.isEmpty());
    // The system's own error number and text, not a number of the socket library's.
    EXPECT_EQ(log.last().toStdString(), QStringLiteral("MainInitTCP failed. Error: %1 %2")
                                            .arg(EADDRINUSE)
                                            .arg(QString::fromLocal8Bit(strerror(EADDRINUSE)))
                                            .toStdString());

    EXPECT_FALSE(listener.MainInitTCP(70000));
    EXPECT_EQ(fx.LogEntries().last(), QStringLiteral("MainInitTCP failed. Error: 380 Invalid property value"));
}

TEST_F(ListenerTest, MovingToAnotherPortKeepsTheClientsConnected) {
    auto first = Connect(1);
    auto second = Connect(2);
    const quint16 oldPort = port;
    ASSERT_TRUE(listener.MainInitTCP(0));
    ASSERT_NE(listener.LocalPort(), oldPort);
    // Connect uses this member, so it has to follow the move before the third client comes.
    port = listener.LocalPort();

    EXPECT_EQ(first->request("a"), "1:a");
    EXPECT_EQ(second->request("b"), "2:b");
    auto third = Connect(3);
    EXPECT_EQ(third->request("c"), "3:c");

    TestClient stale(oldPort);
    EXPECT_TRUE(stale.closedByPeer());
    // An attempt on the old port takes no slot; the three clients are the two from before the move
    // and the one after it.
    EXPECT_EQ(BusySlots(listener), 3);
}

TEST_F(ListenerTest, ClientsThatComeSendAndCloseInQuickSuccessionLeaveTheServerStanding) {
    // The handler replies and yields as the request handler does, so the
    // client's close and the next client's arrival come while it is on the
    // stack.
    handler = [this](const QString& data, qint16 index) {
        listener.SendData(index, QString::number(data.size()));
        // Lets closes and new connections be processed while this handler is still running, so
        // handlers can nest.
        QCoreApplication::processEvents();
    };
    const std::string payload(128 * 1024, 'x');
    std::atomic<int> running{2};
    std::atomic<int> failedConnects{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 2; ++c)
        clients.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                const int fd = ConnectRaw(port);
                if (fd < 0) {
                    ++failedConnects;
                    // Goes on with the next round instead of returning, because the thread must
                    // reach the decrement of running that the test waits for.
                    continue;
                }
                WriteAll(fd, payload.data(), payload.size());
                ::close(fd);
            }
            --running;
        });
    // Waiting comes before joining: a join would block the event loop that serves these 600
    // connections, and the threads might never finish.
    EXPECT_TRUE(WaitFor([&] { return running == 0; }, 240000));
    for (std::thread& t : clients) t.join();
    // Closes can still be in progress when the threads are done, so the slots are given time to
    // empty.
    EXPECT_TRUE(WaitFor([&] { return BusySlots(listener) == 0; }));
    EXPECT_EQ(failedConnects, 0);
    // Still serving.
    auto client = Connect(1);
    // The handler answers with the length of the text, which is 1 for "a".
    EXPECT_EQ(client->request("a"), "1");
}

TEST_F(ListenerTest, WhatClientsSendFasterThanItIsHandledIsBoundedInMemoryAndAllHandled) {
    constexpr int kClients = 8;
    // 32 MiB for each client, 256 MiB in all, against an allowed growth of 16 MiB: holding the
    // input in memory would show clearly. It is also a whole number of chunks, 512 of 64 KiB, so
    // the handled total can match exactly.
    constexpr qint64 kPerClient = 32 << 20;
    qint64 handled = 0;
    // A handler slower than the clients, that yields like the request handler.
    handler = [&](const QString& data, qint16) {
        // Counted before the yield, so that arrivals handled inside processEvents add to an
        // up-to-date total.
        handled += data.size();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        QCoreApplication::processEvents();
    };
    std::atomic<int> failed{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            const int fd = ConnectRaw(port);
            const std::string chunk(64 * 1024, 'y');
            bool ok = fd >= 0;
            for (qint64 sent = 0; ok && sent < kPerClient; sent += qint64(chunk.size()))
                ok = WriteAll(fd, chunk.data(), chunk.size());
            if (!ok) ++failed;
            // Stays connected until the server has taken everything.
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd >= 0) ::close(fd);
        });
    const qint64 before = ResidentBytes();
    qint64 peak = before;
    const bool all = WaitFor(
        [&] {
            // Memory is sampled in the wait condition, which is evaluated again and again while
            // the server works through the input.
            peak = std::max(peak, ResidentBytes());
            return handled == kClients * kPerClient;
        },
        240000);
    // Set whether or not the wait succeeded; the clients stay in their loop until then and the
    // joins would hang.
    release = true;
    for (std::thread& t : clients) t.join();
    EXPECT_TRUE(all) << handled << " of " << kClients * kPerClient << " handled";
    EXPECT_EQ(failed, 0);
    // A few socket buffers of 128 KB each; the sanitizer's quarantine keeps
    // freed memory resident, so the figure means nothing there.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peak - before, qint64(16) << 20) << "resident memory grew by " << (peak - before) << " bytes";
#endif
}

TEST_F(ListenerTest, AClientThatShutsDownItsSendingSideStillGetsEveryReply) {
    // The handler yields after its reply; the second request and the
    // client's end of stream come during that yield in the second case.
    handler = [this](const QString& data, qint16 index) {
        listener.SendData(index, QString::number(index) + QLatin1Char(':') + data);
        // Keeps the handler on the stack for 50 ms while events are processed, longer than the
        // client's pause of 20 ms between requests.
        WaitFor([] { return false; }, 50);
    };
    struct Case {
        std::vector<const char*> requests;
        const char* replies;
    };
    // Both cases expect slot 1, since each case ends by waiting until no slot is busy.
    const Case cases[] = {{{"a"}, "1:a"}, {{"a", "b"}, "1:a1:b"}};
    for (const Case& c : cases) {
        QByteArray got;
        std::atomic<bool> done{false};
        std::thread client([&] {
            const int fd = ConnectRaw(port);
            for (size_t i = 0; fd >= 0 && i < c.requests.size(); ++i) {
                // Long enough for the first request to arrive on its own, and short enough for the
                // second to come during the yield.
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                WriteAll(fd, c.requests[i], strlen(c.requests[i]));
            }
            // Closes the sending direction only; the client can still receive.
            shutdown(fd, SHUT_WR);
            // Reading to the end also needs the server to close its side after the last reply.
            got = ReadToEnd(fd);
            ::close(fd);
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done.load(); }, 15000));
        // The thread writes to got, so the text is compared only after the join.
        client.join();
        EXPECT_EQ(got, c.replies);
        EXPECT_TRUE(WaitFor([&] { return BusySlots(listener) == 0; }));
    }
}

TEST_F(ListenerTest, ClientConnectionsHaveKeepAliveOn) {
    // Other sockets of the process may have the option on, so the test looks at the growth: one
    // socket for each of the two connections.
    const int before = KeepAliveSockets();
    auto first = Connect(1);
    auto second = Connect(2);
    EXPECT_EQ(KeepAliveSockets() - before, 2);
}

TEST_F(ListenerTest, TheRecordedAddressIsOneThatOthersCanReach) {
    EXPECT_EQ(listener.LocalIP(), QStringLiteral("127.0.0.1"));

    // No listen address is set here, unlike in the fixture, so this listener uses its default.
    Listener everywhere(fx.core->log);
    ASSERT_TRUE(everywhere.MainInitTCP(0));
    const QHostAddress address(everywhere.LocalIP());
    EXPECT_FALSE(address.isNull()) << everywhere.LocalIP().toStdString();
    // The wildcard addresses are for binding only; recorded as the server's address they would
    // tell another machine nothing.
    EXPECT_NE(address, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_NE(address, QHostAddress(QHostAddress::AnyIPv6));
    // The address must also belong to one of this machine's own interfaces.
    EXPECT_TRUE(QNetworkInterface::allAddresses().contains(address)) << everywhere.LocalIP().toStdString();
}

}  // namespace
