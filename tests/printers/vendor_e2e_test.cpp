// The maintenance jobs and the configuration through the real vendor library,
// loaded from the program folder as the program loads it, against the
// printer simulator.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include "core_fixture_support.h"
#include "printers/comapi_source.h"
#include "printers/configuration.h"
#include "printers/vendor_jobs.h"
#include "support/free_port.h"
#include "support/printer_simulator.h"

namespace {

// The library's bound on each reply: long enough for a busy machine that runs
// the tests in parallel to answer in time; only the silence cases wait it out.
constexpr int kTimeoutMs = 1500;
// Separates "OK" or "ERR" from the reason in a job's result; a success keeps the tab and has
// nothing after it.
const QString kTab = QStringLiteral("\t");

// Each test gets its own program folder, label folder and simulator with one network printer, P1,
// and two serial ones, S1 and S2, both at 9600. Tests act through the program's classes and then
// ask the simulator, or look in the label folder, for what really arrived.
class VendorJobsAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(labels_.isValid());
        QString error;
        // The simulator has to run before the library is installed, because the installation needs
        // the path of each serial printer's pseudo terminal.
        ASSERT_TRUE(sim_.Start({QStringLiteral("P1"), QStringLiteral("S1,baud=9600"),
                                QStringLiteral("S2,baud=9600")},
                               labels_.path(), &error))
            << error.toStdString();
        const QString program = fx_.core->programFolder;
        // Maps port 1 to S1 and port 2 to S2, so "COM1:" in a test reaches S1 and "COM2:" reaches
        // S2.
        ASSERT_TRUE(InstallComApiLibrary(program,
                                         {{1, sim_.printer(QStringLiteral("S1")).ptyPath},
                                          {2, sim_.printer(QStringLiteral("S2")).ptyPath}},
                                         kTimeoutMs));
        // The layout of the test label: one fixed text and field 1, which the job fills with the
        // title and version.
        QFile layout(QDir(program).filePath(QStringLiteral("0.lbl")));
        ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
        layout.write("^XA^FO20,20^A0N,30,30^FDTEST^FS^FO20,60^A0N,30,30^FN1^FS^XZ\n");
        layout.close();
        fx_.core->registry.RegWriteValue(RegRoot::HKEY_LOCAL_MACHINE, kRegKeyServer,
                                         kServiceAccessCodeValue, REG_DWORD,
                                         QStringLiteral("48213574"));
        // Loads from the folder that was just filled, so it has to come after the installation.
        library_ = std::make_unique<LoadedComApi>(program);
    }

    ComApiSource Source() { return library_->source(); }
    QString Netbox() const { return sim_.printer(QStringLiteral("P1")).Netbox(); }
    // QDir sorts by name unless told otherwise, so expectations list the files alphabetically and
    // not in the order of printing.
    QStringList Labels() const { return QDir(labels_.path()).entryList(QDir::Files); }
    // The restart that ends a configuration answers nothing: the printer
    // takes its new settings in its own time. The item once it has, or as it
    // stands after a few seconds.
    QString AfterRestart(const QString& printer, const QString& item, const QString& expected) {
        QDeadlineTimer deadline(3000);
        QString value = sim_.Get(printer, item);
        // When the time runs out the last value read is returned, so the caller's comparison shows
        // what the printer still had.
        while (value != expected && !deadline.hasExpired()) {
            QThread::msleep(10);
            value = sim_.Get(printer, item);
        }
        return value;
    }
    QString Reason(qint32 code) { return MPErrorText(fx_.core->texts, code); }

    CoreFixture fx_;
    // Members are destroyed in reverse order: the library goes while the simulator still exists,
    // and the simulator goes before the folder that takes its labels. Keep this order when adding
    // members.
    QTemporaryDir labels_;
    PrinterSimulator sim_;
    std::unique_ptr<LoadedComApi> library_;  // the program's own way to the library
};

// Prints twice on the network and once on the serial line. The layout's -7 on the repeat counts as
// success, and the simulator numbers its label files per printer, which gives P1 two files and S1
// one.
TEST_F(VendorJobsAgainstSimulator, TestLabelPrintsTheProgramTitleAndVersion) {
    VendorJobs jobs(*fx_.core, Source());
    const QString serial = QStringLiteral("9600,n,8,1,x");
    EXPECT_EQ(jobs.SrvMPTestPrint(Netbox(), QString()), QStringLiteral("OK") + kTab);
    // The blanks around the port name are deliberate: the job trims them before it opens the port.
    EXPECT_EQ(jobs.SrvMPTestPrint(QStringLiteral(" COM1: "), serial), QStringLiteral("OK") + kTab);
    // The second label on the network printer finds the layout in memory (-7).
    EXPECT_EQ(jobs.SrvMPTestPrint(Netbox(), QString()), QStringLiteral("OK") + kTab);

    EXPECT_EQ(Labels(), (QStringList{QStringLiteral("P1-0001.zpl"), QStringLiteral("P1-0002.zpl"),
                                     QStringLiteral("S1-0001.zpl")}));
    QFile label(QDir(labels_.path()).filePath(QStringLiteral("S1-0001.zpl")));
    ASSERT_TRUE(label.open(QIODevice::ReadOnly));
    // The label recalls the stored layout by name, puts the text into field 1 and asks for one
    // copy. Only the end is compared, since what was sent ahead of it is not the point here.
    EXPECT_TRUE(label.readAll().endsWith(
        "^XA^XFR:0.ZPL^FS^FN1^FH^FD" + jobs.TestLabelText().toLatin1() + "^FS^PQ1^XZ\n"));
    EXPECT_EQ(jobs.TestLabelText(), fx_.core->g.gsAppTitle + QStringLiteral(" v1.0.6"));
}

// The layout is replaced by a link that leads outside the program folder. The job must then fail
// as with a file error, code -3, and the simulator must have neither a stored layout nor a label.
TEST_F(VendorJobsAgainstSimulator, ATestLabelLinkedOutOfTheProgramFolderIsNeverSent) {
    const QString path = QDir(fx_.core->programFolder).filePath(QStringLiteral("0.lbl"));
    // QFile::link does not replace an existing file, so the real layout has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), path));
    VendorJobs jobs(*fx_.core, Source());
    EXPECT_EQ(jobs.SrvMPTestPrint(Netbox(), QString()), QStringLiteral("ERR") + kTab + Reason(-3));
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString());
    EXPECT_TRUE(Labels().isEmpty());
}

// The print comes first so that there is a layout in memory to remove; without it the empty list
// after the clear would prove nothing. Calibrating must then raise both counters to 1: the
// calibration itself and the saving of the settings.
TEST_F(VendorJobsAgainstSimulator, ClearEmptiesThePrinterMemoryAndCalibrateLocksAndStores) {
    VendorJobs jobs(*fx_.core, Source());
    ASSERT_EQ(jobs.SrvMPTestPrint(Netbox(), QString()), QStringLiteral("OK") + kTab);
    // The file 0.lbl is held in the printer as 0.ZPL on drive R.
    ASSERT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QStringLiteral("R:0.ZPL"));

    EXPECT_EQ(jobs.SrvMPClear(Netbox(), QString()), QStringLiteral("OK") + kTab);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("formats")), QString());

    EXPECT_EQ(jobs.SrvMPCal(Netbox(), QString()), QStringLiteral("OK") + kTab);
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("calibrations")), QStringLiteral("1"));
    EXPECT_EQ(sim_.Get(QStringLiteral("P1"), QStringLiteral("saves")), QStringLiteral("1"));
}

// Looks at each fault in two ways: the reason a print fails with, and the text made from the
// printer's status bits. They agree for paper and ribbon. An open head gives the print only the
// general error -1, while the status names the head.
TEST_F(VendorJobsAgainstSimulator, EachFaultGivesItsReasonText) {
    VendorJobs jobs(*fx_.core, Source());
    struct Case {
        const char* fault;
        QString jobReason;     // of the test label
        QString statusReason;  // of the printer's status bits
    };
    const Case cases[] = {
        {"paper", Reason(-4), Reason(-4)},
        {"ribbon", Reason(-5), Reason(-5)},
        {"head", Reason(-1), fx_.Text(13010)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim_.Command(QStringLiteral("fault P1 %1 on").arg(QLatin1String(c.fault)));
        EXPECT_EQ(jobs.SrvMPTestPrint(Netbox(), QString()), QStringLiteral("ERR") + kTab + c.jobReason);
        // A session of its own reads the status, after the job has finished with the connection.
        ComApiSession session(Source());
        session.Open(Netbox(), QString(), QStringLiteral("m"));
        EXPECT_EQ(MPStatusText(fx_.core->texts, session.GetStatus(4)),
                  QStringLiteral("ERR") + kTab + c.statusReason);
        session.Close();
        // Taken back before the next row, so that a single fault is active at a time and the order
        // of precedence between status bits plays no part.
        sim_.Command(QStringLiteral("fault P1 %1 off").arg(QLatin1String(c.fault)));
    }
    EXPECT_TRUE(Labels().isEmpty());
    EXPECT_EQ(fx_.Text(13010), QStringLiteral("Printerhuvud uppfällt"));
}

// Five ways of getting no reply. A printer that can be opened but stays silent, is too slow or
// hangs up gives the communication error -2, while a port where nobody listens fails in the open
// and gives the no-contact text instead.
TEST_F(VendorJobsAgainstSimulator, APrinterThatDoesNotAnswerGivesERRWithinTheTimeout) {
    VendorJobs jobs(*fx_.core, Source());
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const QString nobody = QStringLiteral("NETBOX:127.0.0.1#%1").arg(refusing.port());
    struct Case {
        const char* name;
        QString control;  // what the printer is told first
        QString port;
        QString settings;
        QString result;
    };
    const QString noAnswer = QStringLiteral("ERR") + kTab + Reason(-2);
    const Case cases[] = {
        {"silent on the network", QStringLiteral("fault P1 silent on"), Netbox(), QString(), noAnswer},
        {"silent on the serial line", QStringLiteral("fault S1 silent on"), QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), noAnswer},
        {"too slow", QStringLiteral("slow P1 %1").arg(kTimeoutMs * 3), Netbox(), QString(), noAnswer},
        {"hangs up", QStringLiteral("fault P1 drop on"), Netbox(), QString(), noAnswer},
        {"nobody there", QString(), nobody, QString(),
         QStringLiteral("ERR") + kTab + fx_.Text(12038)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty control text means that the simulator needs no preparation for the case.
        if (!c.control.isEmpty()) {
            ASSERT_EQ(sim_.Command(c.control), QStringLiteral("ok"));
        }
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(jobs.SrvMPTestPrint(c.port, c.settings), c.result);
        // One timeout of 1500 ms plus 1500 ms of slack makes 3000 ms, so a job that waited out two
        // timeouts in a row would fail here.
        EXPECT_LT(clock.elapsed(), kTimeoutMs + 1500);
        // P1 is shared by several rows and is put back after each one. S1 stays silent once its
        // row has run, so a later row on COM1 would find it that way.
        sim_.Command(QStringLiteral("fault P1 silent off"));
        sim_.Command(QStringLiteral("fault P1 drop off"));
        sim_.Command(QStringLiteral("slow P1 0"));
    }
    EXPECT_TRUE(Labels().isEmpty());
}

TEST_F(VendorJobsAgainstSimulator, SerialConfigurationLeavesTheParametersInThePrinter) {
    PrinterConfiguration configuration(*fx_.core, Source());
    PrinterDialogValues dialog;  // type 1, steps 4 and 2, COM1 at 9600
    dialog.cmdAdvancedUserData = QStringLiteral("0;60;0");
    configuration.SrvMPConfig(dialog);
    // The outcome is read from the message box: no text means that the configuration reported no
    // failure.
    EXPECT_TRUE(fx_.box.texts().isEmpty()) << fx_.box.texts().join(QLatin1Char('|')).toStdString();

    // Darkness 167 of 1000, 79 mm/s, the label stopping 6 mm on, no
    // backfeed, saved once; the settings a ZPL printer lacks send nothing.
    const QString S1 = QStringLiteral("S1");
    const std::pair<const char*, const char*> expected[] = {
        {"darkness", "5"}, {"speed", "3,3,3"}, {"tearoff", "48"}, {"backfeed", "O"},
        {"saves", "1"},    {"baud", "9600"},   {"calibrations", "0"}};
    for (const auto& [item, value] : expected)
        EXPECT_EQ(sim_.Get(S1, QLatin1String(item)), QLatin1String(value)) << item;
}

// The requested rate is tried first and the other one after it. Here 57600 gets no answer, 9600
// does, and the printer is then switched to 57600.
TEST_F(VendorJobsAgainstSimulator, APrinterAtTheOtherRateIsReachedAndMovedToTheRequestedOne) {
    PrinterConfiguration configuration(*fx_.core, Source());
    // Both printers run at 9600; both operations ask for 57600.
    EXPECT_TRUE(configuration.SrvMPConfigCOM(QStringLiteral("1"), QStringLiteral("57600"), 167, 79,
                                             60, 0));
    // This variant takes the port name with its colon and just a rate, where the one above takes a
    // bare port number and the print settings as well.
    EXPECT_TRUE(configuration.SrvMPConfigCOM2(QStringLiteral("COM2:"), QStringLiteral("57600")));
    for (const QString& printer : {QStringLiteral("S1"), QStringLiteral("S2")}) {
        SCOPED_TRACE(printer.toStdString());
        EXPECT_EQ(AfterRestart(printer, QStringLiteral("baud"), QStringLiteral("57600")), QStringLiteral("57600"));
        // Can be read without waiting, because the new rate has already been seen in the line
        // before.
        EXPECT_EQ(sim_.Get(printer, QStringLiteral("saves")), QStringLiteral("1"));
    }
    EXPECT_EQ(sim_.Get(QStringLiteral("S1"), QStringLiteral("darkness")), QStringLiteral("5"));
    EXPECT_EQ(sim_.Get(QStringLiteral("S2"), QStringLiteral("darkness")), QStringLiteral("10"))
        << "the short one sets no darkness";

    // Now at 57600, the printer answers the first rate and is left there.
    EXPECT_TRUE(configuration.SrvMPConfigCOM2(QStringLiteral("COM2:"), QStringLiteral("57600")));
    // The rate is the same before and after this call, so it must not be turned back to 9600 by
    // the second run.
    EXPECT_EQ(sim_.Get(QStringLiteral("S2"), QStringLiteral("baud")), QStringLiteral("57600"));
}

TEST_F(VendorJobsAgainstSimulator, NetworkConfigurationReaddressesThePrinter) {
    PrinterConfiguration configuration(*fx_.core, Source());
    const SimulatedPrinterInfo p1 = sim_.printer(QStringLiteral("P1"));
    // The simulator listens on a port of its own, so the addresses carry it.
    PrinterDialogValues dialog;
    // The second option is the network connection.
    dialog.optConnection = {false, true};
    dialog.txtNetIP = QStringLiteral("127.0.0.2");
    dialog.txtNetIPUserData = QStringLiteral("127.0.0.1#%1").arg(p1.port);
    dialog.cmdAdvancedUserData = QStringLiteral("0;60;0");
    configuration.SrvMPConfig(dialog);
    EXPECT_TRUE(fx_.box.texts().isEmpty()) << fx_.box.texts().join(QLatin1Char('|')).toStdString();
    // After a success the dialog remembers the new address as the current one, so that a further
    // configuration starts from there. It comes without a port, which is why the test puts the
    // simulator's port back before its second run.
    EXPECT_EQ(dialog.txtNetIPUserData, QStringLiteral("127.0.0.2"));

    const QString P1 = QStringLiteral("P1");
    EXPECT_EQ(AfterRestart(P1, QStringLiteral("address"), QStringLiteral("127.0.0.2:%1").arg(p1.port)),
              QStringLiteral("127.0.0.2:%1").arg(p1.port));
    EXPECT_EQ(sim_.Get(P1, QStringLiteral("network")), QStringLiteral("0.0.0.0 0.0.0.0"));
    EXPECT_EQ(sim_.Get(P1, QStringLiteral("darkness")), QStringLiteral("5"));
    EXPECT_EQ(sim_.Get(P1, QStringLiteral("saves")), QStringLiteral("1"));

    // Connect only at the new address: configured again, not moved.
    dialog.txtNetIPUserData = QStringLiteral("127.0.0.2#%1").arg(p1.port);
    // With this set the dialog's address is used for connecting and is not written to the printer.
    dialog.chkNetConnectOnly = 1;
    configuration.SrvMPConfig(dialog);
    EXPECT_TRUE(fx_.box.texts().isEmpty());
    // The counter going from 1 to 2 is the evidence that the second run reached the printer, as
    // its address must look the same as before.
    EXPECT_EQ(sim_.Get(P1, QStringLiteral("saves")), QStringLiteral("2"));
    EXPECT_EQ(sim_.Get(P1, QStringLiteral("address")), QStringLiteral("127.0.0.2:%1").arg(p1.port));
}

// The failure is reported twice: the user gets a single general message, and the log gets the
// library's reason, here the communication error -2.
TEST_F(VendorJobsAgainstSimulator, ASilentPrinterFailsTheConfigurationWithinAFewTimeouts) {
    PrinterConfiguration configuration(*fx_.core, Source());
    sim_.Command(QStringLiteral("fault S1 silent on"));
    PrinterDialogValues dialog;
    QElapsedTimer clock;
    clock.start();
    configuration.SrvMPConfig(dialog);
    // Status at 9600, status at 57600, parameter 30: each waits one timeout.
    EXPECT_LT(clock.elapsed(), 3 * kTimeoutMs + 1500);
    EXPECT_EQ(fx_.box.texts(), QStringList{fx_.Text(12032)});
    EXPECT_TRUE(fx_.LogEntries().contains(
        QStringLiteral("SrvMPConfigCOM: Configuration failed. COMAPI Error: ") + Reason(-2)))
        << fx_.LogEntries().join(QLatin1Char('|')).toStdString();
}

}  // namespace
