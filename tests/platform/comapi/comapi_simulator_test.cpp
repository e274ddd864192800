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
#include "platform/comapi/zpl_wire.h"
#include "support/free_port.h"
#include "support/printer_simulator.h"

namespace {

// The library's bound on each reply. A request that the simulator answers must
// make it in time even when the machine is busy running the other tests in
// parallel; only the silence cases wait it out.
constexpr int kTimeoutMs = 1500;
// The rate is the one S1 is started with, so a handle opened with these settings can talk to it.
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
        // Points into library_, so it is valid only while the library stays loaded.
        api_ = &library_->functions();
    }

    // Gives a handle of 1 or more, or a negative code. The temporary Latin-1 string lives until
    // the call has returned, so the pointer is good for the whole call.
    int32_t Open(const QString& port, const char* settings = "") {
        return api_->Printer_Open(port.toLatin1().constData(), settings, "m");
    }
    int32_t OpenP1() { return Open(sim_.printer(QStringLiteral("P1")).Netbox()); }
    int32_t OpenS1(const char* settings = kSerial) { return Open(QStringLiteral("COM3:"), settings); }
    QString Sim(const QString& line) { return sim_.Command(line); }
    // Listing the folder opens a descriptor of its own, but does so at each count, so only the
    // difference between two counts means something. QDir::System is needed because links to
    // sockets and the like have no real file as target, and Qt leaves those out of a plain file
    // listing.
    static qsizetype OpenDescriptors() {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    }

    // A layout file in a folder whose name needs Windows-1252 to be spelled.
    QByteArray WriteLayout(const QByteArray& content) {
        // The folder is created under its Unicode name, while the returned path spells the same
        // letter as the single byte E5. A layout is found only if the library converts the path.
        const QString folder = work_.filePath(QStringLiteral("l\u00e5dor"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/0.lbl"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The literal is split because \xE5 would otherwise take the following d as another hex
        // digit.
        return work_.path().toLocal8Bit() + "/l\xE5" "dor/0.lbl";
    }

    QStringList Labels() const { return QDir(output_.path()).entryList(QDir::Files); }
    QByteArray ReadLabel(const QString& name) const {
        QFile file(QDir(output_.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Prints one label with one field on a new connection; the print's result.
    int32_t PrintOne(const QByteArray& layout, const char* field = "x") {
        const int32_t h = OpenP1();
        api_->Printer_SendLayout(h, layout.constData());
        api_->Printer_SendVariable(h, field, 1);
        const int32_t printed = api_->Printer_PrintLabel(h, 1, "i");
        api_->Printer_Close(h);
        return printed;
    }

    static constexpr const char* kLayout = "^XA\n^FO20,20^A0N,30,30^FN1^FS\n^FO20,60^BCN,50^FN2^FS\n^XZ\n";

    // Members are destroyed in reverse order, so the simulator goes before the folder it writes
    // its labels to.
    QTemporaryDir output_;
    QTemporaryDir work_;
    PrinterSimulator sim_;
    std::unique_ptr<LibraryFolder> folder_;
    std::unique_ptr<ComApiLibrary> library_;  // unloaded before its folder goes
    const ComApiFunctions* api_ = nullptr;
};

TEST_F(ComApiAgainstSimulator, OpenStatusAndCloseOverTcpAndOverThePty) {
    // Both handles are opened before the first pass, so closing the one on P1 happens while the
    // serial one is still open.
    for (const int32_t handle : {OpenP1(), OpenS1()}) {
        ASSERT_GE(handle, 1);
        EXPECT_EQ(api_->Printer_GetStatus(handle, 4), 0);
        EXPECT_EQ(api_->Printer_Close(handle), 1);
        // An unknown handle gives -1 and not -2, so later tests can tell a lost connection from a
        // handle that was never valid.
        EXPECT_EQ(api_->Printer_GetStatus(handle, 4), -1) << "a closed handle is gone";
        EXPECT_EQ(api_->Printer_Close(handle), -1);
    }
    // The default port of a bare address is 9100, where no simulator listens.
    EXPECT_EQ(Open(QStringLiteral("NETBOX:127.0.0.1")), -2);
}

TEST_F(ComApiAgainstSimulator, OpenRefusesWhatItCannotReach) {
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const quint16 closedPort = refusing.port();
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
        {QStringLiteral("COM7:"), kSerial, -1},  // a printer language this library does not speak
        {QStringLiteral("NETBOX:127.0.0.9#9100"), "", -1},
        {QStringLiteral("NETBOX:127.0.0.9#9101"), "", -2},  // with its port it wins: ZPL, nobody there
    };
    // The settings file is read again when it has changed: the lines added
    // here take effect at the next open.
    EXPECT_EQ(Open(QStringLiteral("NETBOX:127.0.0.9#9100")), -2);  // ZPL, nobody there
    QFile ini(QDir(folder_->path()).filePath(QStringLiteral("comapi32.ini")));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("dialect.COM7 = epl\ndialect.127.0.0.9 = line\ndialect.127.0.0.9#9101 = zpl\n");
    ini.close();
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

TEST_F(ComApiAgainstSimulator, ALabelIsItsStoredFormatRecalledWithEscapedFields) {
    const QByteArray layout = WriteLayout(kLayout);
    const int32_t h = OpenP1();
    ASSERT_GE(h, 1);
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), -7) << "the printer holds it";
    EXPECT_EQ(api_->Printer_SendVariable(h, "^XZ~JR_ R\xE4ksm\xF6rg\xE5s", 1), 1);
    EXPECT_EQ(api_->Printer_SendVariable(h, "0123", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(h, 2, "i"), 1);
    api_->Printer_Close(h);

    const QByteArray stored = "^XA^DFR:0.ZPL^FS\n^FO20,20^A0N,30,30^FN1^FS\n^FO20,60^BCN,50^FN2^FS\n^XZ";
    const QByteArray label = stored + "\n^XA^XFR:0.ZPL^FS^FN1^FH^FD_5EXZ_7EJR_5F R_E4ksm_F6rg_E5s^FS"
                                      "^FN2^FH^FD0123^FS^PQ2^XZ\n";
    EXPECT_EQ(Labels(), (QStringList{QStringLiteral("P1-0001.zpl"), QStringLiteral("P1-0002.zpl")}));
    EXPECT_EQ(ReadLabel(QStringLiteral("P1-0001.zpl")), label);
    EXPECT_EQ(ReadLabel(QStringLiteral("P1-0002.zpl")), label);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QStringLiteral("R:0.ZPL"));
    EXPECT_EQ(sim_.Command(QStringLiteral("get P1 labels")), QStringLiteral("ok 2"));
}

TEST_F(ComApiAgainstSimulator, AChangedLayoutIsStoredAgainAndARecallNeedsNoLayoutOfItsOwn) {
    // Same name and size, other content: only a byte-for-byte match is -7.
    const int32_t first = OpenP1();
    EXPECT_EQ(api_->Printer_SendLayout(first, WriteLayout(kLayout).constData()), 1);
    QByteArray changed = kLayout;
    changed.replace("30,30", "31,31");
    EXPECT_EQ(api_->Printer_SendLayout(first, WriteLayout(changed).constData()), 1);
    api_->Printer_Close(first);
    // A later connection prints from the format the printer already holds.
    const int32_t second = OpenP1();
    EXPECT_EQ(api_->Printer_SendVariable(second, "x", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(second, 1, "i"), 1);
    api_->Printer_Close(second);
    EXPECT_TRUE(ReadLabel(QStringLiteral("P1-0001.zpl")).contains("^A0N,31,31^FN1"));
    // After a power cycle the format is gone: the print sends the same one
    // again before its label, on a later handle and on the one that sent it.
    const auto downloads = [this] { return Sim(QStringLiteral("get P1 downloads")).mid(3).toInt(); };
    const int before = downloads();
    ASSERT_EQ(Sim(QStringLiteral("forget P1")), QStringLiteral("ok"));
    const int32_t third = OpenP1();
    EXPECT_EQ(api_->Printer_SendVariable(third, "y", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(third, 1, "i"), 1);
    api_->Printer_Close(third);
    EXPECT_EQ(downloads(), before + 1);
    const int32_t fourth = OpenP1();
    EXPECT_EQ(api_->Printer_SendLayout(fourth, WriteLayout(kLayout).constData()), 1);
    ASSERT_EQ(Sim(QStringLiteral("forget P1")), QStringLiteral("ok"));
    EXPECT_EQ(api_->Printer_SendVariable(fourth, "z", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(fourth, 1, "i"), 1);
    api_->Printer_Close(fourth);
    const QStringList labels = Labels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_TRUE(ReadLabel(QStringLiteral("P1-0002.zpl")).contains("^A0N,31,31^FN1"));
    EXPECT_TRUE(ReadLabel(QStringLiteral("P1-0003.zpl")).contains("^A0N,30,30^FN1"));
    // Formats cleared on purpose stay cleared: there is nothing to recall
    // until the caller sends a layout.
    const int32_t fifth = OpenP1();
    EXPECT_EQ(api_->Printer_Init(fifth, "a"), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(fifth, 1, "i"), -1);
    api_->Printer_Close(fifth);
    EXPECT_EQ(Labels().size(), 3);
    EXPECT_EQ(downloads(), before + 3);  // two after power cycles, one a changed layout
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
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString()) << "nothing sent";
}

TEST_F(ComApiAgainstSimulator, NotAFormatIsRefusedBeforeAnythingIsSent) {
    const int32_t h = OpenP1();
    for (const char* content : {"TEXT 10,10,\"Test\"\r\nVAR 1,10,40\r\n", "^XA^FO10,10^FDno field^FS^XZ",
                                "^XA^FN1^FS~JR^XZ"}) {
        SCOPED_TRACE(content);
        EXPECT_EQ(api_->Printer_SendLayout(h, WriteLayout(content).constData()), -3);
    }
    EXPECT_EQ(api_->Printer_PrintLabel(h, 1, "i"), -1) << "no format to recall";
    api_->Printer_Close(h);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString());
    EXPECT_TRUE(Labels().isEmpty());
}

TEST_F(ComApiAgainstSimulator, EachSettingGoesAsItsZplCommandOrIsRefused) {
    struct Case {
        int32_t parameter;
        int32_t value;
        int32_t result;
        const char* item;  // what the printer then holds
        const char* held;
    };
    const Case cases[] = {
        {46, 167, 1, "darkness", "5"},   // 0..1000 onto ~SD 0..30
        {46, 1001, -1, "darkness", "5"},
        {2, 79, 1, "speed", "3"},         // mm/s onto ^PR inches a second
        {3, 104, 1, "speed", "3,4"},
        {4, 150, 1, "speed", "3,4,6"},
        {2, 20, -1, "speed", "3,4,6"},    // below the slowest speed
        {24, 60, 1, "tearoff", "48"},     // tenths of a mm onto ~TA dots
        {24, 200, -1, "tearoff", "48"},
        {100, 0, 1, "backfeed", "O"},
        {100, 5, -1, "backfeed", "O"},    // a backfeed distance has no ZPL command
        {30, 12345, -1, "baud", "9600"},
        {40, 0, 1, "darkness", "5"},      // no such setting on this printer: nothing sent
        {999, 0, -1, "darkness", "5"},
    };
    const int32_t h = OpenS1();
    ASSERT_GE(h, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parameter) + "=" + std::to_string(c.value));
        EXPECT_EQ(api_->Printer_SetParameter(h, c.parameter, c.value), c.result);
        EXPECT_EQ(sim_.Get(QStringLiteral("S1"), QLatin1String(c.item)), QLatin1String(c.held));
    }
    char reply[255];
    std::memset(reply, 'x', sizeof reply);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 44, "", reply, 255), 1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 102, "255.255.0.0", reply, 255), 1);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 110, "127.0.0.254", reply, 255), 1);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 100, "not an address", reply, 255), -1);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 48213574, "", reply, 255), 1) << "an access code";
    EXPECT_EQ(api_->Printer_LockParameters(h), 1);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1);
    api_->Printer_Close(h);
    const QString S1 = QStringLiteral("S1");
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("calibrations")), QStringLiteral("1"));
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("network")), QStringLiteral("255.255.0.0 127.0.0.254"));
    EXPECT_EQ(sim_.Get(S1, QStringLiteral("saves")), QStringLiteral("1"));
}

TEST_F(ComApiAgainstSimulator, TheOdometerIsReadAndOnlyItsOwnValueWritten) {
    ASSERT_EQ(PrintOne(WriteLayout(kLayout)), 1);  // 6 inches
    const int32_t h = OpenP1();
    int32_t v[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(api_->Printer_GetCounter(h, 1, &v[0], &v[1], &v[2], &v[3], &v[4]), 1);
    EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{6, 6, 6, 0, 0}));
    EXPECT_EQ(api_->Printer_SetCounter(h, 1, 6, 1, 9, 1), 1);
    EXPECT_EQ(api_->Printer_SetCounter(h, 1, 7, 1, 9, 1), -1) << "a ZPL odometer cannot be set";
    EXPECT_EQ(api_->Printer_GetCounter(h, 2, &v[0], &v[1], &v[2], &v[3], &v[4]), -1);
    EXPECT_EQ(api_->Printer_Init(h, "b"), -1);
    EXPECT_EQ(api_->Printer_Init(h, "a"), 1);
    api_->Printer_Close(h);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString()) << "memory cleared";
}

TEST_F(ComApiAgainstSimulator, FieldsAreHeldOnlyUpToALimit) {
    const int32_t h = OpenP1();
    int32_t field = 1;
    int sent = 0;
    for (; sent < 2000 && field == 1; ++sent) field = api_->Printer_SendVariable(h, "x", 1);
    EXPECT_EQ(field, -8);
    EXPECT_EQ(sent, 1000);
    api_->Printer_PrintLabel(h, 1, "i");  // takes the fields with it, printed or not
    const std::string big(comapi_wire::kMaxFieldBytes, 'y');
    EXPECT_EQ(api_->Printer_SendVariable(h, big.c_str(), 1), 1);
    EXPECT_EQ(api_->Printer_SendVariable(h, "y", 1), -8);
    api_->Printer_Close(h);
}

TEST_F(ComApiAgainstSimulator, EachFaultGivesItsStatusAndItsPrintCode) {
    const QByteArray layout = WriteLayout(kLayout);
    struct Case {
        QStringList faults;
        int32_t status;
        int32_t printCode;
    };
    const Case cases[] = {
        {{QStringLiteral("paper")}, 1, -4},
        {{QStringLiteral("ribbon")}, 4, -5},
        {{QStringLiteral("head")}, 8, -1},
        {{QStringLiteral("pause")}, -1, -1},
        {{QStringLiteral("paper"), QStringLiteral("ribbon")}, 5, -5},
        {{QStringLiteral("pause"), QStringLiteral("paper")}, 1, -4},  // the reason wins over the pause
        {{QStringLiteral("garbage")}, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults.join(QLatin1Char(' ')).toStdString());
        for (const QString& fault : c.faults) ASSERT_EQ(Sim(QStringLiteral("fault P1 %1 on").arg(fault)), QStringLiteral("ok"));
        const int32_t h = OpenP1();
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), c.status);
        api_->Printer_Close(h);
        EXPECT_EQ(PrintOne(layout), c.printCode);
        for (const QString& fault : c.faults) Sim(QStringLiteral("fault P1 %1 off").arg(fault));
    }
    EXPECT_TRUE(Labels().isEmpty()) << "nothing printed, and nothing waits in the printer";
    EXPECT_EQ(PrintOne(layout), 1);
    EXPECT_EQ(Labels().size(), 1);
}

TEST_F(ComApiAgainstSimulator, AFailedPrintsFieldsAreNotCarriedOver) {
    const QByteArray layout = WriteLayout(kLayout);
    const int32_t h = OpenP1();
    ASSERT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    Sim(QStringLiteral("fault P1 paper on"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(api_->Printer_SendVariable(h, "old", 1), 1);
        ASSERT_EQ(api_->Printer_PrintLabel(h, 1, "i"), -4);
    }
    Sim(QStringLiteral("fault P1 paper off"));
    EXPECT_EQ(api_->Printer_SendVariable(h, "new", 1), 1);
    EXPECT_EQ(api_->Printer_PrintLabel(h, 1, "i"), 1);
    api_->Printer_Close(h);
    EXPECT_TRUE(ReadLabel(QStringLiteral("P1-0001.zpl")).endsWith("^XA^XFR:0.ZPL^FS^FN1^FH^FDnew^FS^PQ1^XZ\n"));
}

TEST_F(ComApiAgainstSimulator, APrintWaitsForItsLabelsWhileStatusAnswersAtOnce) {
    const QByteArray layout = WriteLayout(kLayout);
    ASSERT_EQ(Sim(QStringLiteral("printdelay P1 300")), QStringLiteral("ok"));
    const int32_t h = OpenP1();
    ASSERT_EQ(api_->Printer_SendLayout(h, layout.constData()), 1);
    QElapsedTimer clock;
    clock.start();
    auto printing = std::async(std::launch::async, [&] { return api_->Printer_PrintLabel(h, 2, "i"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int32_t other = OpenP1();
    QElapsedTimer statusClock;
    statusClock.start();
    EXPECT_EQ(api_->Printer_GetStatus(other, 4), 0);
    EXPECT_LT(statusClock.elapsed(), 250) << "status is not held up by the print";
    api_->Printer_Close(other);
    EXPECT_EQ(printing.get(), 1);
    EXPECT_GE(clock.elapsed(), 600) << "two labels of 300 ms each";
    api_->Printer_Close(h);
    EXPECT_EQ(Labels().size(), 2);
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
        Sim(QStringLiteral("fault P1 silent off"));
        Sim(QStringLiteral("fault S1 silent off"));
        // Its answer may still come: the handle cannot tell it from the next
        // one's, so it is done with; a new connection talks again.
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
        api_->Printer_Close(h);
        Sim(QStringLiteral("fault P1 silent on"));
        Sim(QStringLiteral("fault S1 silent on"));
    }
    Sim(QStringLiteral("fault P1 silent off"));
    Sim(QStringLiteral("fault S1 silent off"));
    for (const int32_t h : {OpenP1(), OpenS1()}) {
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
        api_->Printer_Close(h);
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
    // An open that had failed would not leave a valid handle, and the status would then be -1; the
    // -2 shows that the connection was made and cut afterwards.
    EXPECT_EQ(api_->Printer_GetStatus(during, 4), -2) << "cut at the first request";
    // The clock covers both calls, so neither of them can have waited for the timeout.
    EXPECT_LT(clock.elapsed(), kTimeoutMs) << "a hang-up is seen at once";
    Sim(QStringLiteral("fault P1 drop off"));
    api_->Printer_Close(before);
    api_->Printer_Close(during);

    // A quarter of the timeout is 375 ms, which the call waits out; the 4500 ms set further down
    // are three times the bound and end in -2.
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
    // The printer listens at 9600 and makes nothing of a request sent at 57600, so the call ends
    // like one to a silent printer.
    EXPECT_EQ(api_->Printer_GetStatus(wrong, 4), -2);
    api_->Printer_Close(wrong);

    // ^SC and a restart move the printer to the other rate.
    const int32_t h = OpenS1("9600,n,8,1,x");
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
    // The new rate is only stored here; the printer goes on at 9600 until service command 3196
    // restarts it.
    EXPECT_EQ(api_->Printer_SetParameter(h, 30, 57600), 1);
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0) << "still at 9600 until the restart";
    char reply[255];
    // The answer to the restart still comes at the old rate, so this call succeeds and the next
    // one on the same handle is the first to fail.
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1);
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
    api_->Printer_Close(h);
    EXPECT_EQ(sim_.Get(QStringLiteral("S1"), QStringLiteral("baud")), QStringLiteral("57600"));

    const int32_t fast = OpenS1("57600,n,8,1,x");
    EXPECT_EQ(api_->Printer_GetStatus(fast, 4), 0);
    api_->Printer_Close(fast);
}

// A printer takes a ~ command at once, ahead of the formats it has queued:
// the restart may go only when the save and the settings before it are done,
// also while a label of another connection is still printing.
TEST_F(ComApiAgainstSimulator, StoreAndRestartWaitsForTheSettingsQueuedBehindALabel) {
    const SimulatedPrinterInfo p1 = sim_.printer(QStringLiteral("P1"));
    const QByteArray layout = WriteLayout(kLayout);
    const int32_t printing = OpenP1();
    ASSERT_EQ(api_->Printer_SendLayout(printing, layout.constData()), 1);
    ASSERT_EQ(Sim(QStringLiteral("printdelay P1 1000")), QStringLiteral("ok"));
    std::atomic<int32_t> printed{0};
    std::thread label([&] {
        api_->Printer_SendVariable(printing, "x", 1);
        printed = api_->Printer_PrintLabel(printing, 1, "i");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char reply[255];
    const int32_t h = OpenP1();
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 100, "127.0.0.3", reply, 255), 1);
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1);
    api_->Printer_Close(h);
    label.join();
    api_->Printer_Close(printing);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("address")),
              QStringLiteral("127.0.0.3:%1").arg(p1.port));
}

TEST_F(ComApiAgainstSimulator, ServiceCommand100MovesThePrinterToAnotherLoopbackAddress) {
    const SimulatedPrinterInfo p1 = sim_.printer(QStringLiteral("P1"));
    char reply[255];
    const int32_t h = OpenP1();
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
    const QByteArray layout = WriteLayout(kLayout);
    std::atomic<int> failures{0};
    const int32_t shared = OpenP1();
    auto work = [&](int32_t handle, bool close) {
        for (int i = 0; i < kCalls; ++i)
            if (api_->Printer_GetStatus(handle, 4) != 0) ++failures;
        if (close && api_->Printer_Close(handle) != 1) ++failures;
    };
    std::vector<std::thread> threads;
    // Own handles on the network printer and on the serial line, two
    // threads taking turns on one handle, and prints beside them.
    threads.emplace_back([&] { work(OpenP1(), true); });
    threads.emplace_back([&] { work(OpenS1(), true); });
    threads.emplace_back([&] { work(shared, false); });
    threads.emplace_back([&] { work(shared, false); });
    threads.emplace_back([&] {
        for (int i = 0; i < 5; ++i)
            if (PrintOne(layout) != 1) ++failures;
    });
    for (std::thread& thread : threads) thread.join();
    api_->Printer_Close(shared);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Labels().size(), 5);
}

TEST_F(ComApiAgainstSimulator, ASerialLineHasOneHandleAtATime) {
    const int32_t first = OpenS1();
    ASSERT_GE(first, 1);
    EXPECT_EQ(OpenS1(), -2);
    api_->Printer_Close(first);
    // Closing must give up the hold on the line, or the port would stay refused for as long as the
    // library is loaded.
    const int32_t again = OpenS1();
    EXPECT_GE(again, 1);
    api_->Printer_Close(again);
}

TEST_F(ComApiAgainstSimulator, ALateOrSecondAnswerNeverAnswersTheNextCall) {
    Sim(QStringLiteral("fault P1 head on"));  // status 8, easy to tell from a 0
    Sim(QStringLiteral("fault S1 head on"));
    for (const char* printer : {"P1", "S1"}) {
        SCOPED_TRACE(printer);
        const QString name = QLatin1String(printer);
        const auto open = [&] { return name == QLatin1String("P1") ? OpenP1() : OpenS1(); };
        int32_t h = open();
        ASSERT_GE(h, 1);
        Sim(QStringLiteral("slow %1 %2").arg(name).arg(kTimeoutMs * 3 / 2));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2);
        Sim(QStringLiteral("slow %1 0").arg(name));
        api_->Printer_Close(h);
        // The late 8 arrives on the line; the next connection's first answer is its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 2 + 100));
        h = open();
        Sim(QStringLiteral("fault %1 head off").arg(name));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
        Sim(QStringLiteral("fault %1 twice on").arg(name));
        Sim(QStringLiteral("fault %1 head on").arg(name));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 8);
        Sim(QStringLiteral("fault %1 head off").arg(name));
        EXPECT_EQ(api_->Printer_GetStatus(h, 4), 0);
        Sim(QStringLiteral("fault %1 twice off").arg(name));
        Sim(QStringLiteral("fault %1 head on").arg(name));
        api_->Printer_Close(h);
    }
}

TEST_F(ComApiAgainstSimulator, AHalfSentLayoutIsReplacedWhenItIsSentAgain) {
    // More than the line's buffer and more than the throttled printer takes
    // within the call's deadline.
    QByteArray big = "^XA^FO10,10^A0N,20,20^FN1^FS^FO10,40^A0N,20,20^FD";
    big += QByteArray(40 * 1024, 'L');
    big += "^FS^XZ";
    const QByteArray layout = WriteLayout(big);
    const int32_t h = Open(QStringLiteral("COM6:"), "115200,n,8,1,x");
    ASSERT_GE(h, 1);
    Sim(QStringLiteral("throttle S2 1000"));
    EXPECT_EQ(api_->Printer_SendLayout(h, layout.constData()), -2);
    Sim(QStringLiteral("throttle S2 0"));
    api_->Printer_Close(h);
    const int32_t again = Open(QStringLiteral("COM6:"), "115200,n,8,1,x");
    EXPECT_EQ(api_->Printer_GetStatus(again, 4), 0);
    EXPECT_EQ(api_->Printer_SendLayout(again, layout.constData()), 1) << "what was kept is not the layout";
    EXPECT_EQ(api_->Printer_SendLayout(again, layout.constData()), -7);
    api_->Printer_Close(again);
}

TEST_F(ComApiAgainstSimulator, SlowCommandsGetTheTimeTheyNeed) {
    const int32_t h = OpenP1();
    // Each answer now takes 2500 ms, a second more than the ordinary bound. The two service
    // commands must wait that long, while a status with the same delay must still give -2.
    Sim(QStringLiteral("slow P1 %1").arg(kTimeoutMs + 1000));
    char reply[255];
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 44, "", reply, 255), 1) << "calibration";
    EXPECT_EQ(api_->Printer_ServiceCommand(h, 3196, "", reply, 255), 1) << "store and restart";
    EXPECT_EQ(api_->Printer_GetStatus(h, 4), -2) << "any other call keeps its bound";
    Sim(QStringLiteral("slow P1 0"));
    api_->Printer_Close(h);
}

TEST(ComApiSerialLine, AHungUpLineEndsTheCallAtOnce) {
    // A bare pseudo-terminal without the simulator, so that the test itself holds the far end and
    // can hang it up. O_NOCTTY keeps it from becoming the test's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // The name of the other end is passed on only after grantpt and unlockpt, since it cannot be
    // opened before the unlock.
    LibraryFolder folder({{1, QString::fromLocal8Bit(::ptsname(master))}}, kTimeoutMs);
    auto library = ComApiLibrary::Load(folder.path());
    const ComApiFunctions& api = library->functions();
    const int32_t h = api.Printer_Open("COM1:", kSerial, "m");
    // The open succeeds although nobody answers at the far end, so the failure below comes from
    // the hang-up.
    ASSERT_GE(h, 1);
    ::close(master);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(api.Printer_GetStatus(h, 4), -2);
    // A third of the timeout is 500 ms, so a call that waited out its bound would fail here even
    // though its code is the same -2.
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 3);
    api.Printer_Close(h);
}

}  // namespace
