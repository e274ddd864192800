/*
 * Checks the result texts, the maintenance jobs and the printing component against a fake library
 * that records each call as text and answers with chosen values. The first tests fix the format
 * that the rest relies on: "OK" or "ERR", a tab and a reason. The jobs are then driven from a
 * table whose rows give the answers, the exact calls expected and the resulting text and log
 * entry. Last, the component is started for real, and the test pumps the Qt event loop until its
 * finished signal arrives, checking the calls, the threads and the result.
 */
#include "printers/vendor_jobs.h"

#include "comapi_fake_support.h"
#include "core_fixture_support.h"
#include "printers/vendor_qel_printer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <functional>
#include <vector>

namespace {

// The whole first field is compared, with case: "OK" passes with or without its tab, while "OKAY",
// "ok" and an empty text fail. A failure does not need a reason; one without a second field gives
// an empty reason.
TEST(ResultText, OnlyAFirstFieldOfExactlyOkIsASuccess) {
    struct Case {
        QString result;
        bool ok;
        QString reason;
    };
    const std::vector<Case> cases = {
        {ResultTextOK(), true, QString()},
        {QStringLiteral("OK"), true, QString()},
        {ResultTextError(QStringLiteral("Ingen kontakt")), false, QStringLiteral("Ingen kontakt")},
        {QStringLiteral("OKAY\t"), false, QString()},
        {QStringLiteral("ok\t"), false, QString()},
        {QString(), false, QString()},
    };
    EXPECT_EQ(ResultTextOK(), QStringLiteral("OK\t"));
    EXPECT_EQ(ResultTextError(QStringLiteral("x")), QStringLiteral("ERR\tx"));
    for (const Case& c : cases) {
        EXPECT_EQ(ResultTextIsOK(c.result), c.ok) << c.result.toStdString();
        EXPECT_EQ(ResultTextReason(c.result), c.reason) << c.result.toStdString();
    }
}

// Codes -6 and -7 have no text of their own, although the test print accepts -7 from the layout
// and -6 from the print. Where they do count as errors they read as unknown, just like 0, positive
// values and codes beyond the known ones.
TEST(MPErrorText, NamesTheKnownCodesAndCallsEverythingElseUnknown) {
    CoreFixture f;
    const std::vector<std::pair<qint32, QString>> cases = {
        {-1, QStringLiteral("Generellt fel")},  {-2, QStringLiteral("Kommunikationsproblem")},
        {-3, QStringLiteral("Allvarligt filfel")}, {-4, QStringLiteral("Slut på papper")},
        {-5, QStringLiteral("Slut på färgband")}, {-8, QStringLiteral("Slut på minne")},
        {-6, QStringLiteral("Okänt fel")},      {-7, QStringLiteral("Okänt fel")},
        {0, QStringLiteral("Okänt fel")},       {3, QStringLiteral("Okänt fel")},
        {-9, QStringLiteral("Okänt fel")},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(MPErrorText(f.core->texts, code), text) << code;
}

// Bit 4 is ribbon, bit 1 paper and bit 8 head, tested in that order and not by size. So 5 (4+1)
// gives ribbon, 9 (8+1) gives paper, and 13 with all three gives ribbon. Bits 2 and 16 alone are
// no fault.
TEST(MPStatusText, TheFirstSetBitOfRibbonPaperHeadDecides) {
    CoreFixture f;
    const QString ribbon = QStringLiteral("ERR\tSlut på färgband");
    const QString paper = QStringLiteral("ERR\tSlut på papper");
    const QString head = QStringLiteral("ERR\tPrinterhuvud uppfällt");
    const std::vector<std::pair<qint32, QString>> cases = {
        {0, QStringLiteral("OK\t")}, {16, QStringLiteral("OK\t")}, {2, QStringLiteral("OK\t")},
        {4, ribbon}, {1, paper}, {8, head}, {5, ribbon}, {9, paper}, {12, ribbon}, {13, ribbon},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(MPStatusText(f.core->texts, status), text) << status;
}

enum class Job { TestPrint, Clear, Calibrate };

// One row of the job table: which job runs with which texts, how the library answers, and
// everything that must come out of it.
struct JobCase {
    const char* name;
    Job job;
    QString port;
    QString settings;
    // Pairs of call text and return value. A call that is not listed gets the fake's own answer,
    // with which a job carries on, so a row names only what differs.
    std::vector<std::pair<QString, qint32>> answers;
    // For what an answer cannot express, such as an entry point that is missing or another program
    // title. May be empty.
    std::function<void(CoreFixture&, ComApiFake&)> setup;
    // "<folder>" stands for the program folder.
    QStringList calls;
    // Compared in full, including the tab that a success ends with.
    QString result;
    QString log;  // the one log entry expected, or none
};

// These texts serve both as expected calls and as keys for answers, so they must match the fake's
// notation to the character. The folder differs from run to run and is filled in by the test.
const QString kLayout = QStringLiteral("SendLayout(1, \"<folder>/0.lbl\")");
const QString kVariable = QStringLiteral("SendVariable(1, \"Kevra - Printerserver v1.0.6\", 1)");
const QString kPrint = QStringLiteral("PrintLabel(1, 1, \"i\")");
const QString kOpenCom1 = QStringLiteral("Open(\"COM1:\", \"9600,n,8,1,x\", \"m\")");

// The rows pin down which values count as success, and that differs by call. The layout passes
// with 0 and -7 but stops the job at -3. The variable is refused at 0 and at -6. The print passes
// with -6 and is refused at 0. Clear and the three calibration steps refuse 0. After a refusal the
// next call is the close, which gets the value the open returned, or 0 if the open itself could
// not be called.
const std::vector<JobCase>& JobCases() {
    static const std::vector<JobCase> cases = {
        {"test label, blanks around the texts are trimmed", Job::TestPrint,
         QStringLiteral("  COM1: "), QStringLiteral(" 9600,n,8,1,x  "), {}, {},
         {kOpenCom1, kLayout, kVariable, kPrint, QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
        {"test label over the network", Job::TestPrint, QStringLiteral("NETBOX:10.1.2.3#9100"),
         QString(), {}, {},
         {QStringLiteral("Open(\"NETBOX:10.1.2.3#9100\", \"\", \"m\")"), kLayout, kVariable, kPrint,
          QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
        {"test label accepts layout -7 and print -6", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kLayout, -7}, {kPrint, -6}}, {},
         {kOpenCom1, kLayout, kVariable, kPrint, QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
        {"test label accepts layout 0", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kLayout, 0}}, {},
         {kOpenCom1, kLayout, kVariable, kPrint, QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
        {"test label refuses print 0", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kPrint, 0}}, {},
         {kOpenCom1, kLayout, kVariable, kPrint, QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"test label refuses variable -6", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kVariable, -6}}, {},
         {kOpenCom1, kLayout, kVariable, QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"test label refuses variable 0", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kVariable, 0}}, {},
         {kOpenCom1, kLayout, kVariable, QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"a layout file error stops the job", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kLayout, -3}}, {},
         {kOpenCom1, kLayout, QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tAllvarligt filfel"), {}},
        {"no contact still closes with the open's value", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kOpenCom1, 0}}, {},
         {kOpenCom1, QStringLiteral("Close(0)")}, QStringLiteral("ERR\tIngen kontakt"), {}},
        {"a negative open is no contact either", Job::Clear, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{kOpenCom1, -2}}, {},
         {kOpenCom1, QStringLiteral("Close(-2)")}, QStringLiteral("ERR\tIngen kontakt"), {}},
        {"clear", Job::Clear, QStringLiteral("COM1:"), QStringLiteral("9600,n,8,1,x"), {}, {},
         {kOpenCom1, QStringLiteral("Init(1, \"a\")"), QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
        {"clear refused with 0", Job::Clear, QStringLiteral("COM1:"), QStringLiteral("9600,n,8,1,x"),
         {{QStringLiteral("Init(1, \"a\")"), 0}}, {},
         {kOpenCom1, QStringLiteral("Init(1, \"a\")"), QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"calibrate", Job::Calibrate, QStringLiteral("COM1:"), QStringLiteral("9600,n,8,1,x"), {}, {},
         {kOpenCom1, QStringLiteral("ServiceCommand(1, 44, \"\", 255)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("ServiceCommand(1, 3196, \"\", 255)"),
          QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
        {"calibrate stops at a failed lock", Job::Calibrate, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{QStringLiteral("LockParameters(1)"), -2}}, {},
         {kOpenCom1, QStringLiteral("ServiceCommand(1, 44, \"\", 255)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tKommunikationsproblem"), {}},
        {"calibrate refuses service command 44 with 0", Job::Calibrate, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{QStringLiteral("ServiceCommand(1, 44, \"\", 255)"), 0}}, {},
         {kOpenCom1, QStringLiteral("ServiceCommand(1, 44, \"\", 255)"), QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"calibrate refuses a lock of 0", Job::Calibrate, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{QStringLiteral("LockParameters(1)"), 0}}, {},
         {kOpenCom1, QStringLiteral("ServiceCommand(1, 44, \"\", 255)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"calibrate refuses service command 3196 with 0", Job::Calibrate, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {{QStringLiteral("ServiceCommand(1, 3196, \"\", 255)"), 0}}, {},
         {kOpenCom1, QStringLiteral("ServiceCommand(1, 44, \"\", 255)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("ServiceCommand(1, 3196, \"\", 255)"),
          QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tOkänt fel"), {}},
        {"a missing entry point is logged and the handle closed", Job::TestPrint,
         QStringLiteral("COM1:"), QStringLiteral("9600,n,8,1,x"), {},
         [](CoreFixture&, ComApiFake& fake) { fake.functions.Printer_SendVariable = nullptr; },
         {kOpenCom1, kLayout, QStringLiteral("Close(1)")},
         QStringLiteral("ERR\tError: 453 Can't find DLL entry point Printer_SendVariable in COMAPI32"),
         QStringLiteral(
             "SrvMPTestPrint failed. Error: 453 Can't find DLL entry point Printer_SendVariable in COMAPI32")},
        {"a failure before the open closes handle 0", Job::Calibrate, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {},
         [](CoreFixture&, ComApiFake& fake) { fake.functions.Printer_Open = nullptr; },
         {QStringLiteral("Close(0)")},
         QStringLiteral("ERR\tError: 453 Can't find DLL entry point Printer_Open in COMAPI32"),
         QStringLiteral("SrvMPCal failed. Error: 453 Can't find DLL entry point Printer_Open in COMAPI32")},
        {"the test text goes out in Windows-1252", Job::TestPrint, QStringLiteral("COM1:"),
         QStringLiteral("9600,n,8,1,x"), {},
         [](CoreFixture& f, ComApiFake&) { f.core->g.gsAppTitle = QStringLiteral("Etikettskrivare åäö"); },
         {kOpenCom1, kLayout, QStringLiteral("SendVariable(1, \"Etikettskrivare åäö v1.0.6\", 1)"), kPrint,
          QStringLiteral("Close(1)")},
         QStringLiteral("OK\t"), {}},
    };
    return cases;
}

// Runs each row on a fixture and a fake of its own, since a row may remove an entry point or
// change the title and must not affect the rows after it.
TEST(MaintenanceJobs, CallTheLibraryInOrderAndCloseOnEveryPath) {
    for (const JobCase& c : JobCases()) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        ComApiFake fake;
        const QString folder = f.dir.path();
        // The answer is keyed by the final text, so the placeholder has to be filled in first.
        // QString::replace changes the string it is called on, hence the copy of the constant
        // row's text.
        for (const auto& [call, result] : c.answers) fake.answer(QString(call).replace(QStringLiteral("<folder>"), folder), result);
        // Comes before the job object is made and run, so the job meets the changed title or entry
        // point from its first call.
        if (c.setup) c.setup(f, fake);
        VendorJobs jobs(*f.core, fake.source());

        QString result;
        switch (c.job) {
        case Job::TestPrint: result = jobs.SrvMPTestPrint(c.port, c.settings); break;
        case Job::Clear: result = jobs.SrvMPClear(c.port, c.settings); break;
        case Job::Calibrate: result = jobs.SrvMPCal(c.port, c.settings); break;
        }

        QStringList expected = c.calls;
        expected.replaceInStrings(QStringLiteral("<folder>"), folder);
        // Comparing the whole list catches a call too many, a missing one and a wrong order alike,
        // including a close that was left out.
        EXPECT_EQ(fake.calls, expected);
        EXPECT_EQ(result, c.result);
        // A refusal by the library is told only in the result. An entry is written when a failure
        // was raised, such as a missing entry point, so the rows without a log text demand an
        // empty log.
        EXPECT_EQ(f.LogEntries(), c.log.isEmpty() ? QStringList() : QStringList{c.log});
        // The jobs report through their return value and must not open a message box on any path.
        EXPECT_TRUE(f.box.shown.isEmpty());
    }
}

// Here the failure comes from fetching the library, before any call can be made. The job must
// catch it: number 53 and its text become the reason, and the log entry has the job's name in
// front.
TEST(MaintenanceJobs, ALibraryThatCannotBeLoadedIsAFailureOfTheJob) {
    CoreFixture f;
    // The return type has to be written out, because a body that only throws would be deduced as
    // returning void.
    ComApiSource missing = []() -> const ComApiFunctions& {
        throw Failure(53, QStringLiteral("File not found: libcomapi32.so"));
    };
    VendorJobs jobs(*f.core, missing);
    EXPECT_EQ(jobs.SrvMPClear(QStringLiteral("COM1:"), QStringLiteral("9600,n,8,1,x")),
              QStringLiteral("ERR\tError: 53 File not found: libcomapi32.so"));
    EXPECT_EQ(f.LogEntries(), QStringList{QStringLiteral("SrvMPClear failed. Error: 53 File not found: libcomapi32.so")});
}

// The component's print runs the same calls on a worker thread; its event
// and its result come back on the thread the object lives on.
TEST(ComponentPrint, CallsTheLibraryWithTheSameSuccessRules) {
    const QString open = QStringLiteral("Open(\"NETBOX:10.0.0.9#9100\", \"\", \"m\")");
    // The 7 comes from TemplateId and names the layout file in the program folder.
    const QString layout = QStringLiteral("SendLayout(1, \"<folder>/7.lbl\")");
    const QString variable = QStringLiteral("SendVariable(1, \"Anna\", 1)");
    // The 2 is the number of copies, taken from the sixth field of the job text.
    const QString print = QStringLiteral("PrintLabel(1, 2, \"i\")");
    const QString close = QStringLiteral("Close(1)");
    const QString unknown = QStringLiteral("ERR\tOkänt fel");
    struct Case {
        const char* name;
        std::vector<std::pair<QString, qint32>> answers;
        QStringList calls;
        QString result;
    };
    // The same rules as for the test label: 0 is accepted from the layout but not from the open,
    // the variable or the print, and the handle is closed in each case.
    const Case cases[] = {
        {"every call gives 1", {}, {open, layout, variable, print, close}, QStringLiteral("OK\t")},
        {"open 0 is no contact", {{open, 0}}, {open, QStringLiteral("Close(0)")},
         QStringLiteral("ERR\tIngen kontakt")},
        {"layout 0 is sent", {{layout, 0}}, {open, layout, variable, print, close}, QStringLiteral("OK\t")},
        {"variable 0", {{variable, 0}}, {open, layout, variable, close}, unknown},
        {"print 0", {{print, 0}}, {open, layout, variable, print, close}, unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        ComApiFake fake;
        const QString folder = f.core->programFolder;
        // An empty layout is enough, as the expectations name only its path.
        QFile layoutFile(folder + QStringLiteral("/7.lbl"));
        ASSERT_TRUE(layoutFile.open(QIODevice::WriteOnly));
        layoutFile.close();
        for (const auto& [call, result] : c.answers) fake.answer(QString(call).replace(QStringLiteral("<folder>"), folder), result);
        VendorQelPrinter printer(*f.core, fake.source());
        int events = 0;
        QThread* eventThread = nullptr;
        QString resultAtEvent;
        // Connected without a receiver object, the lambda runs directly on whichever thread emits
        // the signal. That makes the recorded thread meaningful: a signal emitted on the worker
        // would show up as a different thread.
        QObject::connect(&printer, &QelPrinter::MPPrintJobFinished, [&] {
            ++events;
            eventThread = QThread::currentThread();
            // Read inside the handler to show that the result is already in place when the event
            // fires, and not some time later.
            resultAtEvent = printer.Result();
        });
        printer.Port = QStringLiteral("NETBOX:10.0.0.9#9100");
        printer.TemplateId = 7;
        printer.SendTemplate = true;
        // Tab-separated fields ending in CR LF. The sixth is the number of copies and the last is
        // the label's variable, which must reach the library as "Anna" without the line end.
        printer.JobText = QStringLiteral("KEVRA\t1.00\tP\t1\t7\t2\tWS1\t0\tAnna\r\n");
        // Returns once the job is under way; the result comes later through the event loop, which
        // therefore has to be pumped below.
        ASSERT_TRUE(printer.StartPrintJob());
        // Bounds the wait at 10 seconds, so a job that does not finish fails the test instead of
        // hanging it.
        QElapsedTimer clock;
        clock.start();
        while (events == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Exactly one event is expected; 0 means that the wait ran out, and nothing after this
        // line would then be worth checking.
        ASSERT_EQ(events, 1);
        // The thread the component belongs to, here the one running the test.
        EXPECT_EQ(eventThread, printer.thread());
        EXPECT_EQ(resultAtEvent, c.result);
        QStringList expected = c.calls;
        expected.replaceInStrings(QStringLiteral("<folder>"), folder);
        EXPECT_EQ(fake.calls, expected);
    }
}

// A print costs no thread of its own: one worker makes every call of the
// object's starts, prints and checks alike, and it is not the window's.
TEST(ComponentPrint, OneWorkerMakesTheCallsOfEveryStart) {
    CoreFixture f;
    ComApiFake fake;
    QFile layoutFile(f.core->programFolder + QStringLiteral("/7.lbl"));
    ASSERT_TRUE(layoutFile.open(QIODevice::WriteOnly));
    layoutFile.close();
    VendorQelPrinter printer(*f.core, fake.source());
    int events = 0;
    // Prints and checks finish with different signals. Both feed one counter, so the loop can wait
    // for either kind in the same way.
    QObject::connect(&printer, &QelPrinter::MPPrintJobFinished, [&] { ++events; });
    QObject::connect(&printer, &QelPrinter::MPCheckFinished, [&] { ++events; });
    printer.Port = QStringLiteral("NETBOX:10.0.0.9#9100");
    printer.TemplateId = 7;
    printer.JobText = QStringLiteral("KEVRA\t1.00\tP\t1\t7\t1\tWS1\t0\tAnna\r\n");
    for (int start = 0; start < 6; ++start) {
        // Every third start is a check: of the starts 0 to 5, numbers 2 and 5 are checks and the
        // other four are prints. Mixing them would show a worker kept for each kind.
        ASSERT_TRUE(start % 3 == 2 ? printer.StartCheck() : printer.StartPrintJob());
        QElapsedTimer clock;
        clock.start();
        // The counter equals the loop index until the current start has finished, so the next
        // start is not made while one is still running.
        while (events == start && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(events, start + 1);
    }
    // Each of the six starts opens its own connection, which shows that the single thread below
    // really did the work of them all.
    EXPECT_EQ(fake.calls.filter(QStringLiteral("Open(")).size(), 6);
    // Holds the distinct threads seen by the fake, so a new thread for each start would make it
    // grow past 1.
    EXPECT_EQ(fake.threads.size(), 1u);
    EXPECT_EQ(fake.onWindowThread, 0);
}

}  // namespace
