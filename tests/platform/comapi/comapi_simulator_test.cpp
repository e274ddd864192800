// The real library, loaded by the loader, against the printer simulator.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/comapi/comapi_loader.h"
#include "platform/comapi/wire_text.h"
#include "support/printer_simulator.h"

namespace {

// The library's bound on each reply. A request that the simulator answers must
// make it in time even when the machine is busy running the other tests in
// parallel; only the silence cases wait it out.
constexpr int kTimeoutMs = 1500;
constexpr const char* kSerial = "9600,n,8,1,x";

class ComApiAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(output_.isValid() && work_.isValid());
        QString error;
        ASSERT_TRUE(sim_.Start({QStringLiteral("P1"), QStringLiteral("S1,baud=9600"),
                                QStringLiteral("S2,baud=115200")},
                               output_.path(), &error))
            << error.toStdString();
        QFile notADevice(work_.filePath(QStringLiteral("plain-file")));
        ASSERT_TRUE(notADevice.open(QIODevice::WriteOnly));
        folder_ = std::make_unique<LibraryFolder>(
            std::map<int, QString>{{3, sim_.printer(QStringLiteral("S1")).ptyPath},
                                   {4, work_.filePath(QStringLiteral("no-such-device"))},
                                   {5, notADevice.fileName()},
                                   {6, sim_.printer(QStringLiteral("S2")).ptyPath}},
            kTimeoutMs);
        library_ = ComApiLibrary::Load(folder_->path());
        api_ = &library_->functions();
    }

    int32_t Open(const QString& port, const char* settings = "") {
        return api_->Printer_Open(port.toLatin1().constData(), settings, "m");
    }
    int32_t OpenP1() { return Open(sim_.printer(QStringLiteral("P1")).Netbox()); }
    int32_t OpenS1(const char* settings = kSerial) { return Open(QStringLiteral("COM3:"), settings); }
    QString Sim(const QString& line) { return sim_.Command(line); }
    static qsizetype OpenDescriptors() {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    }

    // A layout file in a folder whose name needs Windows-1252 to be spelled.
    QByteArray WriteLayout(const QByteArray& content) {
        const QString folder = work_.filePath(QStringLiteral("l\u00e5dor"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/0.lbl"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return work_.path().toLocal8Bit() + "/l\xE5" "dor/0.lbl";
    }

    QTemporaryDir output_;
    QTemporaryDir work_;
    PrinterSimulator sim_;
    std::unique_ptr<LibraryFolder> folder_;
    std::unique_ptr<ComApiLibrary> library_;  // unloaded before its folder goes
    const ComApiFunctions* api_ = nullptr;
};

TEST_F(ComApiAgainstSimulator, OpenStatusAndCloseOverTcpAndOverThePty) {
    for (const int32_t handle : {OpenP1(), OpenS1()}) {
        ASSERT_GE(handle, 1);
        EXPECT_EQ(api_->Printer_GetStatus(handle, 4), 0);
        EXPECT_EQ(api_->Printer_Close(handle), 1);
        EXPECT_EQ(api_->Printer_GetStatus(handle, 4), -1) << "a closed handle is gone";
        EXPECT_EQ(api_->Printer_Close(handle), -1);
    }
    // The default port of a bare address is 23, where no simulator listens.
    EXPECT_EQ(Open(QStringLiteral("NETBOX:127.0.0.1")), -2);
}

TEST_F(ComApiAgainstSimulator, OpenRefusesWhatItCannotReach) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    struct Case {
        QString port;
        const char* settings;
        int32_t code;
    };
    const Case cases[] = {
        {QStringLiteral("LPT1:"), "", -1},
        {QStringLiteral("NETBOX:"), "", -1},
        {QStringLiteral("NETBOX:printer.local#23"), "", -1},
        {QStringLiteral("NETBOX:127.0.0.1#port"), "", -1},
        {QStringLiteral("NETBOX:127.0.0.1#%1").arg(closedPort), "", -2},
        {QStringLiteral("COM3:"), "9600,e,7,1,x", -1},
        {QStringLiteral("COM3:"), ",n,8,1,x", -1},
        {QStringLiteral("COM3:"), "12345,n,8,1,x", -1},
        {QStringLiteral("COM4:"), kSerial, -2},  // the configured device does not exist
        {QStringLiteral("COM5:"), kSerial, -2},  // a plain file is no serial line
    };
    const qsizetype descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString() + " " + c.settings);
        EXPECT_EQ(Open(c.port, c.settings), c.code);
    }
    // The serial line that another handle holds, and a call that times out.
    const int32_t held = OpenS1();
    EXPECT_EQ(OpenS1(), -2);
    ASSERT_EQ(Sim(QStringLiteral("fault P1 silent on")), QStringLiteral("ok"));
    const int32_t silent = OpenP1();
    EXPECT_EQ(api_->Printer_GetStatus(silent, 4), -2);
    api_->Printer_Close(silent);
    api_->Printer_Close(held);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a failed open or call leaves no descriptor behind";
}

TEST_F(ComApiAgainstSimulator, LayoutVariableAndPrintLeaveALabelFile) {
    const QByteArray layout = WriteLayout("Test label\n{1}\n");
    const int32_t h = OpenP1();
    ASSERT_GE(h, 1);
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), -7) << "already in memory";
    EXPECT_EQ(api_->Printer_SendVariable(h, "Kevra - Printerserver v1.0.6", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(h, 1, "i"), 1);
    EXPECT_EQ(api_->Printer_SendLayout(h, "/no/such/folder/0.lbl"), -3);
    // Variables that no label takes are held only up to a limit.
    int32_t variable = 1;
    for (int i = 0; i < 1000 && variable == 1; ++i) variable = api_->Printer_SendVariable(h, "x", 1);
    EXPECT_EQ(variable, -8);
    api_->Printer_Close(h);

    const QStringList labels = QDir(output_.path()).entryList(QDir::Files);
    ASSERT_EQ(labels, QStringList{QStringLiteral("P1-0001.label")});
    QFile label(QDir(output_.path()).filePath(labels[0]));
    ASSERT_TRUE(label.open(QIODevice::ReadOnly));
    EXPECT_TRUE(label.readAll().endsWith("\n\nTest label\nKevra - Printerserver v1.0.6\n"));
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("counter 1")),
              QStringLiteral("1 0 0 0 0"));
}

TEST_F(ComApiAgainstSimulator, OnlyARegularLayoutFileOfBoundedSizeIsSent) {
    const QString fifo = work_.filePath(QStringLiteral("fifo.lbl"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QFile big(work_.filePath(QStringLiteral("big.lbl")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) &&
                big.resize(static_cast<qint64>(comapi_wire::kMaxLayoutLength) + 1));
    big.close();
    struct Case {
        QString path;
        int32_t code;
    };
    const Case cases[] = {
        {fifo, -3},            // no writer would ever come
        {work_.path(), -3},    // a folder is no layout
        {big.fileName(), -8},  // more than a printer takes
    };
    const int32_t h = OpenP1();
    ASSERT_GE(h, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray path = c.path.toLocal8Bit();
        auto sent = std::async(std::launch::async,
                               [&] { return api_->Printer_SendLayout(h, path.constData()); });
        if (sent.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the layout read does not return";
            QFile writer(fifo);  // lets a reader that waits for a writer go on
            writer.open(QIODevice::WriteOnly);
        }
        EXPECT_EQ(sent.get(), c.code);
    }
    api_->Printer_Close(h);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("layouts")), QString()) << "nothing sent";
}

TEST_F(ComApiAgainstSimulator, ParametersServiceCommandsCountersAndMemoryReachThePrinter) {
    const int32_t h = OpenS1();
    ASSERT_GE(h, 1);
    EXPECT_EQ(api_->Printer_SetParameter(h, 46, 167), 1);
    EXPECT_EQ(api_->Printer_LockParameters(h), 1);
    char reply[255];
    std::memset(reply, 'x', sizeof reply);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 44, "", reply, 255), 1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 102, "0.0.0.0", reply, 255), 1);
    EXPECT_EQ(api_->Printer_SetCounter(h, 1, 7, 1, 9, 1), 1);
    int32_t v[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(api_->Printer_GetCounter(h, 1, &v[0], &v[1], &v[2], &v[3], &v[4]), 1);
    EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{7, 1, 9, 1, 0}));
    EXPECT_EQ(api_->Printer_GetCounter(h, 99, &v[0], &v[1], &v[2], &v[3], &v[4]), -1);
    const QByteArray layout = WriteLayout("{1}");
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    EXPECT_EQ(api_->Printer_Init(h, "a"), 1);
    api_->Printer_Close(h);

    const QString S1 = QStringLiteral("S1");
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("param 46")), QStringLiteral("167"));
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("locked")), QStringLiteral("1"));
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("service 44")), QStringLiteral("1"));
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("service 102")), QStringLiteral("1 0.0.0.0"));
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("layouts")), QString()) << "memory cleared";
}

TEST_F(ComApiAgainstSimulator, NoLineLongerThanTheLimitGoesEitherWay) {
    // Through the library: refused before it is sent, and the handle stays good.
    const int32_t h = OpenP1();
    const std::string longest(comapi_wire::kMaxLineLength - std::strlen("VAR 1 "), 'x');
    EXPECT_EQ(api_->Printer_SendVariable(h, longest.c_str(), 1), 1);
    EXPECT_EQ(api_->Printer_SendVariable(h, (longest + "x").c_str(), 1), -1);
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
    api_->Printer_Close(h);

    // Straight to the printer: a long request is refused, long noise in two
    // pieces gets one answer, and the next request is read in step.
    const SimulatedPrinterInfo p1 = sim_.printer(QStringLiteral("P1"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(p1.address), p1.port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray noise(static_cast<qsizetype>(comapi_wire::kMaxLineLength), 'x');
    socket.write("VAR 1 " + noise + "\n");
    socket.write(noise);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    socket.write(noise + "\nSTATUS 4\n");
    QByteArray replies;
    QDeadlineTimer deadline(5000);
    while (replies.count('\n') < 3 && !deadline.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        replies += socket.readAll();
    }
    EXPECT_EQ(replies, QByteArray("-1\n-1\n0\n"));
}

TEST_F(ComApiAgainstSimulator, EachFaultGivesItsStatusBitAndItsPrintCode) {
    const QByteArray layout = WriteLayout("{1}");
    struct Case {
        const char* fault;
        int32_t bit;
        int32_t printCode;
    };
    for (const Case& c : {Case{"paper", 1, -4}, Case{"ribbon", 4, -5}, Case{"head", 8, -1}}) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(Sim(QStringLiteral("fault P1 %1 on").arg(QLatin1String(c.fault))), QStringLiteral("ok"));
        const int32_t h = OpenP1();
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), c.bit);
        api_->Printer_SendLayout(h, layout.constData());
        EXPECT_EQ(api_->Printer_PrintLabel(h, 1, "i"), c.printCode);
        Sim(QStringLiteral("fault P1 %1 off").arg(QLatin1String(c.fault)));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
        api_->Printer_Close(h);
    }
    EXPECT_TRUE(QDir(output_.path()).entryList(QDir::Files).isEmpty()) << "nothing printed";
}

TEST_F(ComApiAgainstSimulator, ASilentPrinterGivesACommunicationProblemWithinTheTimeout) {
    Sim(QStringLiteral("fault P1 silent on"));
    Sim(QStringLiteral("fault S1 silent on"));
    for (const int32_t h : {OpenP1(), OpenS1()}) {
        ASSERT_GE(h, 1) << "the connection itself is accepted";
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
        EXPECT_GE(clock.elapsed(), kTimeoutMs - 50);
        EXPECT_LT(clock.elapsed(), kTimeoutMs + 1500);
        api_->Printer_Close(h);
    }
    // Once the printer talks again, the connection that timed out gets back
    // in step and answers.
    for (const int32_t h : {OpenP1(), OpenS1()}) {
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
        Sim(QStringLiteral("fault P1 silent off"));
        Sim(QStringLiteral("fault S1 silent off"));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
        api_->Printer_Close(h);
        Sim(QStringLiteral("fault P1 silent on"));
        Sim(QStringLiteral("fault S1 silent on"));
    }
}

TEST_F(ComApiAgainstSimulator, DroppedConnectionsAndSlowAnswers) {
    const int32_t before = OpenP1();
    ASSERT_EQ(api_->Printer_GetStatus(before, 4), 0);
    Sim(QStringLiteral("fault P1 drop on"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(api_->Printer_GetStatus(before, 4), -2) << "cut while open";
    const int32_t during = OpenP1();
    EXPECT_EQ(api_->Printer_GetStatus(during, 4), -2) << "cut at the first request";
    EXPECT_LT(clock.elapsed(), kTimeoutMs) << "a hang-up is seen at once";
    Sim(QStringLiteral("fault P1 drop off"));
    api_->Printer_Close(before);
    api_->Printer_Close(during);

    Sim(QStringLiteral("slow P1 %1").arg(kTimeoutMs / 4));
    const int32_t slow = OpenP1();
    EXPECT_EQ(api_->Printer_GetStatus(slow, 4), 0) << "late, but within the timeout";
    Sim(QStringLiteral("slow P1 %1").arg(kTimeoutMs * 3));
    EXPECT_EQ(api_->Printer_GetStatus(slow, 4), -2);
    api_->Printer_Close(slow);
}

TEST_F(ComApiAgainstSimulator, TheSerialPrinterAnswersOnlyAtItsOwnRate) {
    const int32_t wrong = OpenS1("57600,n,8,1,x");
    ASSERT_GE(wrong, 1) << "opening a serial line does not reach the printer";
    EXPECT_EQ(api_->Printer_GetStatus(wrong, 4), -2);
    api_->Printer_Close(wrong);

    // Parameter 30 and a restart move the printer to the other rate.
    const int32_t h = OpenS1("9600,n,8,1,x");
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
    EXPECT_EQ(api_->Printer_SetParameter(h, 30, 57600), 1);
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0) << "still at 9600 until the restart";
    char reply[255];
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1);
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
    api_->Printer_Close(h);
    EXPECT_EQ(sim_.Get(QStringLiteral("S1"), QStringLiteral("baud")), QStringLiteral("57600"));

    const int32_t fast = OpenS1("57600,n,8,1,x");
    EXPECT_EQ(api_->Printer_GetStatus(fast, 4), 0);
    api_->Printer_Close(fast);
}

TEST_F(ComApiAgainstSimulator, ServiceCommand100MovesThePrinterToAnotherLoopbackAddress) {
    const SimulatedPrinterInfo p1 = sim_.printer(QStringLiteral("P1"));
    char reply[255];
    const int32_t h = OpenP1();
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 100, "10.1.2.3", reply, 255), -1)
        << "the simulator stays on loopback";
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 100, "127.0.0.2", reply, 255), 1);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1);
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0) << "the asking connection stays up";
    api_->Printer_Close(h);

    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("address")),
              QStringLiteral("127.0.0.2:%1").arg(p1.port));
    EXPECT_EQ(OpenP1(), -2) << "nobody at the old address";
    const int32_t moved = Open(QStringLiteral("NETBOX:127.0.0.2#%1").arg(p1.port));
    ASSERT_GE(moved, 1);
    EXPECT_EQ(api_->Printer_GetStatus(moved, 4), 0);
    api_->Printer_Close(moved);
}

TEST_F(ComApiAgainstSimulator, HandlesAreIndependentAcrossThreads) {
    constexpr int kCalls = 25;
    std::atomic<int> failures{0};
    const int32_t shared = OpenP1();
    auto work = [&](int32_t handle, int first, bool close) {
        for (int i = 0; i < kCalls; ++i)
            if (api_->Printer_SetParameter(handle, first + i, i) != 1) ++failures;
        if (close && api_->Printer_Close(handle) != 1) ++failures;
    };
    std::vector<std::thread> threads;
    // Own handles on the network printer and on the serial line, and two
    // threads taking turns on one handle.
    threads.emplace_back([&] { work(OpenP1(), 1000, true); });
    threads.emplace_back([&] { work(OpenP1(), 1100, true); });
    threads.emplace_back([&] { work(OpenS1(), 1200, true); });
    threads.emplace_back([&] { work(shared, 1300, false); });
    threads.emplace_back([&] { work(shared, 1400, false); });
    for (std::thread& thread : threads) thread.join();
    api_->Printer_Close(shared);
    EXPECT_EQ(failures, 0);
    for (const char* param : {"param 1024", "param 1124", "param 1324", "param 1424"})
        EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QLatin1String(param)), QStringLiteral("24"));
    EXPECT_EQ(sim_.Get(QStringLiteral("S1"), QStringLiteral("param 1224")), QStringLiteral("24"));
}

TEST_F(ComApiAgainstSimulator, ASerialLineHasOneHandleAtATime) {
    const int32_t first = OpenS1();
    ASSERT_GE(first, 1);
    EXPECT_EQ(OpenS1(), -2);
    api_->Printer_Close(first);
    const int32_t again = OpenS1();
    EXPECT_GE(again, 1);
    api_->Printer_Close(again);
}

// The faults of slow and hung printers: a connection must stay in step with
// its printer whatever reply came late, twice or not at all.
TEST_F(ComApiAgainstSimulator, ALateOrSecondReplyNeverAnswersTheNextCall) {
    Sim(QStringLiteral("fault P1 head on"));  // status 8, easy to tell from a 1
    Sim(QStringLiteral("fault S1 head on"));
    for (const char* printer : {"P1", "S1"}) {
        SCOPED_TRACE(printer);
        const QString name = QLatin1String(printer);
        const int32_t h = name == QLatin1String("P1") ? OpenP1() : OpenS1();
        ASSERT_GE(h, 1);
        Sim(QStringLiteral("slow %1 %2").arg(name).arg(kTimeoutMs * 3 / 2));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
        Sim(QStringLiteral("slow %1 0").arg(name));
        // The late 8 arrives while this call runs; it is not this call's answer.
        EXPECT_EQ(api_->Printer_SetParameter(h, 40, 5), 1);
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 8);

        Sim(QStringLiteral("fault %1 twice on").arg(name));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 8);
        Sim(QStringLiteral("fault %1 head off").arg(name));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
        EXPECT_EQ(api_->Printer_SetParameter(h, 41, 6), 1);
        Sim(QStringLiteral("fault %1 twice off").arg(name));
        api_->Printer_Close(h);
        EXPECT_EQ(sim_.Get(name, QStringLiteral("param 41")), QStringLiteral("6"));
    }
}

TEST_F(ComApiAgainstSimulator, AHalfSentLayoutIsRefusedAndTheLineGetsBackInStep) {
    // More than the line's buffer and more than the throttled printer takes
    // within the call's deadline.
    const QByteArray layout = WriteLayout(QByteArray(40 * 1024, 'L'));
    const int32_t h = Open(QStringLiteral("COM6:"), "115200,n,8,1,x");
    ASSERT_GE(h, 1);
    Sim(QStringLiteral("throttle S2 1000"));
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), -2);
    Sim(QStringLiteral("throttle S2 0"));
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
    EXPECT_EQ(api_->Printer_SetParameter(h, 40, 7), 1);
    api_->Printer_Close(h);
    EXPECT_EQ(sim_.Get(QStringLiteral("S2"), QStringLiteral("layouts")), QString()) << "no half layout kept";
    EXPECT_EQ(sim_.Get(QStringLiteral("S2"), QStringLiteral("param 40")), QStringLiteral("7"));
}

TEST_F(ComApiAgainstSimulator, SlowCommandsGetTheTimeTheyNeed) {
    const int32_t h = OpenP1();
    Sim(QStringLiteral("slow P1 %1").arg(kTimeoutMs + 1000));
    char reply[255];
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 44, "", reply, 255), 1) << "calibration";
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1) << "store and restart";
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2) << "any other call keeps its bound";
    Sim(QStringLiteral("slow P1 0"));
    api_->Printer_Close(h);
}

TEST_F(ComApiAgainstSimulator, APrintDelayHoldsBackOnlyThePrintsAnswerForEachLabel) {
    constexpr int kLabelMs = 300;
    const QByteArray layout = WriteLayout("{1}\n");
    const int32_t h = OpenP1();
    ASSERT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    Sim(QStringLiteral("printdelay P1 %1").arg(kLabelMs));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
    EXPECT_EQ(api_->Printer_SendVariable(h, "x", 1), 1);
    EXPECT_LT(clock.elapsed(), kLabelMs) << "status and variables are not delayed";
    clock.restart();
    EXPECT_EQ(api_->Printer_PrintLabel(h, 2, "i"), 1);
    EXPECT_GE(clock.elapsed(), 2 * kLabelMs) << "two labels";
    Sim(QStringLiteral("printdelay P1 0"));
    clock.restart();
    EXPECT_EQ(api_->Printer_PrintLabel(h, 1, "i"), 1);
    EXPECT_LT(clock.elapsed(), kLabelMs);
    api_->Printer_Close(h);
    EXPECT_EQ(Sim(QStringLiteral("printdelay P1 -1")), QStringLiteral("error milliseconds"));
}

TEST_F(ComApiAgainstSimulator, AFailedPrintsVariablesAreNotCarriedOver) {
    const QByteArray layout = WriteLayout("{1}|{2}\n");
    const int32_t h = OpenP1();
    ASSERT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    Sim(QStringLiteral("fault P1 paper on"));
    // More failed prints than the printer holds variables.
    for (int i = 0; i < 70; ++i) {
        ASSERT_EQ(api_->Printer_SendVariable(h, "old", 1), 1) << "print " << i;
        ASSERT_EQ(api_->Printer_PrintLabel(h, 1, "i"), -4);
    }
    Sim(QStringLiteral("fault P1 paper off"));
    EXPECT_EQ(api_->Printer_SendVariable(h, "new", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(h, 1, "i"), 1);
    api_->Printer_Close(h);
    QFile label(QDir(output_.path()).filePath(QStringLiteral("P1-0001.label")));
    ASSERT_TRUE(label.open(QIODevice::ReadOnly));
    EXPECT_TRUE(label.readAll().endsWith("variable 1 new\n\nnew|\n"));
}

TEST(ComApiSerialLine, AHungUpLineEndsTheCallAtOnce) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    LibraryFolder folder({{1, QString::fromLocal8Bit(::ptsname(master))}}, kTimeoutMs);
    auto library = ComApiLibrary::Load(folder.path());
    const ComApiFunctions& api = library->functions();
    const int32_t h = api.Printer_Open("COM1:", kSerial, "m");
    ASSERT_GE(h, 1);
    ::close(master);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(api.Printer_GetStatus(h, 4), -2);
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 3);
    api.Printer_Close(h);
}

}  // namespace
