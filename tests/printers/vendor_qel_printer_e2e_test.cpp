// The component through the real vendor library against the printer
// simulator: what a print leaves in the printer, what a check reports, and
// one event per start whatever the printer does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "core/database.h"
#include "core_fixture_support.h"
#include "support/recording_printer_list.h"
#include "printers/comapi_source.h"
#include "printers/components.h"
#include "printers/slots.h"
#include "printers/status_poll.h"
#include "printers/vendor_qel_printer.h"
#include "support/printer_simulator.h"

namespace {

// Limit handed to the installed vendor library. The waits for a silent printer below are derived
// from it and must stay longer.
constexpr int kTimeoutMs = 1500;
const QString kTab = QStringLiteral("\t");

// Runs the event loop until done() or ms have passed.
bool RunUntil(const std::function<bool()>& done, int ms) {
    // done() is asked before the first wait and once more at the end, so a condition met in the
    // last slice still counts. Each slice is a local event loop ended by a 10 ms timer, and queued
    // signals and timers are delivered while it runs. With a done() that is never true this is a
    // plain wait that keeps events flowing.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

class VendorQelPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(labels_.isValid());
        QString error;
        ASSERT_TRUE(sim_.Start({QStringLiteral("P1"), QStringLiteral("S1,baud=9600")}, labels_.path(), &error))
            << error.toStdString();
        ASSERT_TRUE(InstallComApiLibrary(fx_.core->programFolder, {{1, sim_.printer(QStringLiteral("S1")).ptyPath}},
                                         kTimeoutMs));
        library_ = std::make_unique<LoadedComApi>(fx_.core->programFolder);
        printer_ = std::make_unique<VendorQelPrinter>(*fx_.core, library_->source());
        // The events come on the window's thread, never on the worker's.
        QObject::connect(printer_.get(), &QelPrinter::MPCheckFinished, [this] {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            ++checks_;
        });
        QObject::connect(printer_.get(), &QelPrinter::MPPrintJobFinished, [this] {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            ++prints_;
        });
    }

    void WriteLayout(qint32 id, const QByteArray& body) {
        QFile file(QDir(fx_.core->programFolder).filePath(QStringLiteral("%1.lbl").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
    QByteArray Label(const QString& name) {
        QFile file(QDir(labels_.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QDir sorts by name unless told otherwise, and the test that compares the whole list relies
    // on that order.
    QStringList Labels() const { return QDir(labels_.path()).entryList(QDir::Files); }
    QString Reason(qint32 code) { return MPErrorText(fx_.core->texts, code); }

    void Print(const QString& port, const QString& settings, qint32 templateId, bool sendTemplate,
               const QString& job) {
        printer_->Port = port;
        printer_->PortSettings = settings;
        printer_->TemplateId = templateId;
        printer_->SendTemplate = sendTemplate;
        printer_->JobText = job;
        // Counting from the value before the start lets one test print several times. The event
        // has to come later, through the event loop, and the 60 s bound leaves room for the slow
        // serial job.
        const int before = prints_;
        ASSERT_TRUE(printer_->StartPrintJob());
        EXPECT_EQ(prints_, before) << "no event from inside the start";
        ASSERT_TRUE(RunUntil([&] { return prints_ > before; }, 60000));
    }

    CoreFixture fx_;
    QTemporaryDir labels_;
    PrinterSimulator sim_;
    // Declared before printer_, which is built on its source: members are destroyed in reverse
    // order, so the printer goes first.
    std::unique_ptr<LoadedComApi> library_;
    std::unique_ptr<VendorQelPrinter> printer_;
    int checks_ = 0;
    int prints_ = 0;
};

TEST_F(VendorQelPrinterTest, APrintSendsTheLayoutTheFieldsAndTheCopies) {
    WriteLayout(7, "^XA^FO20,20^A0N,30,30^FN1^FS^FO20,60^A0N,30,30^FN2^FS^XZ\n");
    const QString job = QStringLiteral("KEVRA\t1.00\tP\t1\t7\t3\tWS1\t0\tAnna\tBo\tuser\tjob\r\n");
    Print(sim_.printer(QStringLiteral("P1")).Netbox(), QString(), 7, true, job);
    EXPECT_EQ(printer_->Result(), QStringLiteral("OK") + kTab);
    EXPECT_FALSE(printer_->SendTemplate);
    EXPECT_EQ(Labels(), (QStringList{QStringLiteral("P1-0001.zpl"), QStringLiteral("P1-0002.zpl"),
                                     QStringLiteral("P1-0003.zpl")}));
    EXPECT_EQ(Label(QStringLiteral("P1-0003.zpl")),
              QByteArray("^XA^DFR:7.ZPL^FS^FO20,20^A0N,30,30^FN1^FS^FO20,60^A0N,30,30^FN2^FS^XZ\n"
                         "^XA^XFR:7.ZPL^FS^FN1^FH^FDAnna^FS^FN2^FH^FDBo^FS^PQ3^XZ\n"))
        << "the fields the layout has no place for stay behind";

    // Without SendTemplate nothing but the recall goes: after the memory was
    // cleared the printer has no layout to print. The failed print makes the
    // component send the layout with the next one, whatever SendTemplate says.
    const QString carl = QStringLiteral("KEVRA\t1.00\tP\t1\t7\t\tWS1\t0\tCarl");
    VendorJobs(*fx_.core, library_->source()).SrvMPClear(sim_.printer(QStringLiteral("P1")).Netbox(), QString());
    Print(sim_.printer(QStringLiteral("P1")).Netbox(), QString(), 7, false, carl);
    EXPECT_EQ(printer_->Result(), QStringLiteral("ERR") + kTab + Reason(-1));
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString());
    EXPECT_EQ(Labels().size(), 3);
    Print(sim_.printer(QStringLiteral("P1")).Netbox(), QString(), 7, false, carl);
    EXPECT_EQ(printer_->Result(), QStringLiteral("OK") + kTab);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QStringLiteral("R:7.ZPL"));
    EXPECT_EQ(Labels().size(), 4);

    // The component keeps its own weekly log beside the server's.
    QFile log(QDir(fx_.core->programFolder)
                  .filePath(QStringLiteral("QelPrinter%1.log").arg(Log::WeekNumber(QDate::currentDate()))));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_EQ(lines.count("PrintJob PId = 0 JId = 0 Port = NETBOX:"), 3) << lines.toStdString();
    EXPECT_TRUE(lines.contains("Result = OK"));
}

TEST_F(VendorQelPrinterTest, ALayoutLinkedOutOfTheProgramFolderIsNeverSent) {
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"),
                            QDir(fx_.core->programFolder).filePath(QStringLiteral("9.lbl"))));
    Print(sim_.printer(QStringLiteral("P1")).Netbox(), QString(), 9, true,
          QStringLiteral("KEVRA\t1.00\tP\t1\t9\t1\tWS1\t0\tAnna"));
    EXPECT_EQ(printer_->Result(), QStringLiteral("ERR") + kTab + Reason(-3));
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString());
    EXPECT_TRUE(Labels().isEmpty());
}

TEST_F(VendorQelPrinterTest, ALargeLayoutOverASlowSerialLineArrivesWhole) {
    // About 21 s on the line at 9600 baud, far beyond the bound of one reply.
    QByteArray body = "^FO10,10^A0N,20,20^FN1^FS";
    while (body.size() < 20 * 1024) body += "^FO10,40^A0N,20,20^FDRad " + QByteArray::number(body.size()) + "^FS\n";
    WriteLayout(9, "^XA" + body + "^XZ");
    Print(QStringLiteral("COM1:"), QStringLiteral("9600,n,8,1,x"), 9, true,
          QStringLiteral("KEVRA\t1.00\tP\t1\t9\t1\tWS1\t0\tX"));
    EXPECT_EQ(printer_->Result(), QStringLiteral("OK") + kTab);
    EXPECT_EQ(Label(QStringLiteral("S1-0001.zpl")),
              "^XA^DFR:9.ZPL^FS" + body + "^XZ\n^XA^XFR:9.ZPL^FS^FN1^FH^FDX^FS^PQ1^XZ\n");
}

TEST_F(VendorQelPrinterTest, ExactlyOneEventPerStartAlsoWhenThePrinterVanishes) {
    WriteLayout(7, "^XA^FO20,20^A0N,30,30^FN1^FS^XZ");
    sim_.Command(QStringLiteral("slow P1 200"));
    printer_->Port = sim_.printer(QStringLiteral("P1")).Netbox();
    printer_->TemplateId = 7;
    printer_->SendTemplate = true;
    printer_->JobText = QStringLiteral("KEVRA\t1.00\tP\t1\t7\t1\tWS1\t0\ta\tb\tc\td\te");
    ASSERT_TRUE(printer_->StartPrintJob());
    EXPECT_FALSE(printer_->StartPrintJob()) << "busy";
    EXPECT_FALSE(printer_->StartCheck()) << "busy";
    QTimer::singleShot(300, [this] { sim_.Command(QStringLiteral("fault P1 drop on")); });
    ASSERT_TRUE(RunUntil([this] { return prints_ > 0; }, 10000));
    RunUntil([] { return false; }, 500);  // time for a second event that must not come
    EXPECT_EQ(prints_, 1);
    EXPECT_EQ(checks_, 0);
    EXPECT_EQ(printer_->Result(), QStringLiteral("ERR") + kTab + Reason(-2));
    EXPECT_TRUE(Labels().isEmpty());

    // Idle again: the next start is taken and ends with its own event.
    sim_.Command(QStringLiteral("fault P1 drop off"));
    sim_.Command(QStringLiteral("slow P1 0"));
    ASSERT_TRUE(printer_->StartCheck());
    ASSERT_TRUE(RunUntil([this] { return checks_ > 0; }, 10000));
    EXPECT_EQ(printer_->Result(), QStringLiteral("OK") + kTab);
    EXPECT_EQ(prints_, 1);
}

TEST_F(VendorQelPrinterTest, AnObjectReleasedMidCheckEmitsNothing) {
    // A silent printer leaves the check unanswered, so the release after 100 ms falls in the
    // middle of it.
    sim_.Command(QStringLiteral("fault P1 silent on"));
    printer_->Port = sim_.printer(QStringLiteral("P1")).Netbox();
    ASSERT_TRUE(printer_->StartCheck());
    QTimer::singleShot(100, [this] { printer_.reset(); });
    RunUntil([this] { return !printer_; }, 5000);
    // Waits 1500 + 500 ms, past the library's own limit, so that a result arriving after the
    // release would have had time to show.
    RunUntil([] { return false; }, kTimeoutMs + 500);
    EXPECT_EQ(checks_, 0);
}

TEST_F(VendorQelPrinterTest, APollPassReportsEachPrinterStateThroughTheComponent) {
    PrinterSlots printers;
    printers.SrvInitStatusTexts(fx_.core->texts);
    RecordingPrinterList list;
    Database database(*fx_.core);
    PrinterComponents components(*fx_.core, printers, database, list,
                                 VendorQelPrinterFactory(*fx_.core, library_->source()), library_->source());
    ASSERT_TRUE(components.MainCreateQelPrinters());
    StatusPoll poll(*fx_.core, printers, components, list, library_->source());
    // The slot is filled by hand instead of from the database. Its connection is COM1, which leads
    // to S1, and therefore the faults below are set on S1.
    PrinterSlot& slot = printers.gPrinterSlot[1];
    slot.Id = 1;
    slot.InUse = true;
    slot.PrinterTypeId = 1;
    slot.ConnectionUsed = 1;
    slot.ConnectionText = QStringLiteral("COM1:#9600");
    list.SrvListAddPrinter(slot);
    struct Case {
        const char* fault;
        qint32 status;
        QString text;
    };
    const Case cases[] = {
        {nullptr, PrinterStatus::Ready, fx_.Text(12051)},
        {"paper", PrinterStatus::Error, Reason(-4)},
        {"ribbon", PrinterStatus::Error, Reason(-5)},
        {"head", PrinterStatus::Error, fx_.Text(13010)},
        {"silent", PrinterStatus::Error, Reason(-2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "none");
        if (c.fault) sim_.Command(QStringLiteral("fault S1 %1 on").arg(QLatin1String(c.fault)));
        // Back to Ready, so that the outcome of the previous case cannot pass for this one. The
        // recorded statuses are cleared for the same reason, since entry 0 must belong to this
        // pass.
        printers.SrvPrinterSetStatus(slot, PrinterStatus::Ready, QString());
        QElapsedTimer clock;
        clock.start();
        list.statuses.clear();
        poll.tmrStatus_Timer();
        // Checking first; the result may come as early as the pass's own yield.
        ASSERT_FALSE(list.statuses.isEmpty());
        EXPECT_EQ(list.statuses[0], QStringLiteral("1 %1 %2").arg(printers.gvStatusChecking, fx_.Text(12050)));
        ASSERT_TRUE(RunUntil([&] { return slot.Status != PrinterStatus::Checking; }, 10000));
        // The silent printer uses up the whole 1500 ms limit, and another 1500 ms is allowed for
        // the rest of the pass.
        EXPECT_LT(clock.elapsed(), kTimeoutMs + 1500);
        EXPECT_EQ(slot.Status, c.status);
        EXPECT_EQ(slot.StatusText, c.text);
        EXPECT_EQ(list.list.cell(0, 1).text, c.text);
        // Faults stay on until switched off; without this the ribbon case would run with the paper
        // fault still set.
        if (c.fault) sim_.Command(QStringLiteral("fault S1 %1 off").arg(QLatin1String(c.fault)));
    }
}

}  // namespace
