// The window on a running server in a program folder of its own, with the
// real vendor library talking to the printer simulator.
#include "dialog_fixture_support.h"
#include "printers/comapi_source.h"
#include "server/server_app.h"
#include "support/printer_simulator.h"
#include "support/program_folder.h"
#include "support/scripted_ports.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "core/cp1252.h"
#include "ui/main_window.h"
#include "ui/printer_dialog.h"
#include "ui/window_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include "ui/main_window_views.h"
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Joins the message texts for failure output, so that a wait that timed out also tells what the
// program put in its message boxes.
std::string Shown(const ScriptedMessageBox& box) { return box.texts().join(QStringLiteral(" | ")).toStdString(); }

// A server with its window in a program folder of its own, one simulated
// network printer and a library timeout of 3 s.
class RunningServer : public ::testing::Test {
protected:
    // The order matters: the program folder and its library must exist before LoadedComApi is
    // given the folder, and the server must exist before the services and the window that are
    // built on it. The message box, window, controls and tray are set before Form_Load, so that
    // whatever startup shows goes to the scripted box.
    void SetUp() override {
        program = dir.filePath(QStringLiteral("program"));
        InstallProgramFolder(program, dir.filePath(QStringLiteral("settings")));
        ASSERT_TRUE(InstallComApiLibrary(program, {}, kLibraryTimeoutMs));
        labels = dir.filePath(QStringLiteral("labels"));
        QDir().mkpath(labels);
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("NET")}, labels, &error)) << error.toStdString();

        comapi = std::make_unique<LoadedComApi>(program);
        ServerOptions options;
        options.programFolder = program;
        options.settingsRoot = dir.filePath(QStringLiteral("settings"));
        options.programPath = QDir(program).filePath(QStringLiteral("QelServer"));
        options.api = comapi->source();
        options.listenAddress = QHostAddress::LocalHost;
        // Port 0 lets the system choose a free one; the tests ask the listener's LocalPort() for
        // the real number.
        options.port = 0;
        server = std::make_unique<ServerApp>(options);
        services = std::make_unique<WindowServices>(*server);
        window = std::make_unique<frmSrvMain>(server->core, server->lists, server->printers, *services);
        services->attachWindow(*window);
        server->core.messageBox = &box;
        server->core.window = window.get();
        server->core.controls = window.get();
        server->core.tray = &window->tray();
        ConnectWindowCommands(*server, *window, *services);
        ASSERT_EQ(server->Form_Load(), StartupEnd::Running);
        window->show();
    }
    void TearDown() override {
        // TearDown also runs when an assertion ended SetUp early, and then there may be no server
        // yet. Unloading here, and not in a destructor, means the window and the message box still
        // exist while the server shuts down.
        if (server) server->Unload(UnloadMode::ForcedQuit);
    }

    // Printer > New, the fields typed as an operator types them, and OK.
    void AddNetworkPrinter() {
        window->mnuPrinterNew->trigger();
        // The pointer turns null when the dialog is deleted, so the wait at the end can accept
        // either a deleted or a hidden dialog.
        QPointer<PrinterDialog> dialog = VisibleDialog<PrinterDialog>();
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->txtPrinterName, QStringLiteral("Lager"));
        // Index 1 is the network choice, which is stored as ConnectionUsed 2.
        ClickBox(dialog->optConnection[1]);
        // Typed keys are added to what the box already holds, so it is emptied first.
        dialog->txtNetIP->clear();
        QTest::keyClicks(dialog->txtNetIP, QStringLiteral("127.0.0.1"));
        // The simulator's port is not the usual 23: the port box opens on a
        // double click on its label.
        QTest::mouseDClick(dialog->lblNetPort, Qt::LeftButton);
        ASSERT_TRUE(dialog->txtNetPort->isEnabled());
        dialog->txtNetPort->clear();
        QTest::keyClicks(dialog->txtNetPort, QString::number(sim.printer(QStringLiteral("NET")).port));
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
        // The click on OK checks the printer before it returns, and one unanswered library call
        // takes up to 3 s, so 20 s leaves room for several.
        ASSERT_TRUE(WaitFor([&] { return !dialog || !dialog->isVisible(); }, 20000)) << Shown(box);
    }

    // Used both to set up the library and as the base of the shortest check time expected on a
    // silent printer, so a change here moves both.
    static constexpr int kLibraryTimeoutMs = 3000;
    QTemporaryDir dir;
    QString program;
    QString labels;
    PrinterSimulator sim;
    // Members are destroyed from the last to the first: the window goes before the services and
    // the server it refers to, and the server before the library it calls. Keep this order when
    // adding members.
    std::unique_ptr<LoadedComApi> comapi;
    std::unique_ptr<ServerApp> server;
    std::unique_ptr<WindowServices> services;
    std::unique_ptr<frmSrvMain> window;
    ScriptedMessageBox box;
};

TEST_F(RunningServer, APrinterAddedInTheDialogPrintsAJobAndIsDeletedAgain) {
    // A failed ASSERT inside the helper returns from the helper alone; this wrapper makes it end
    // the test too.
    ASSERT_NO_FATAL_FAILURE(AddNetworkPrinter());
    ServerApp& server = *this->server;
    frmSrvMain& window = *this->window;

    // The saved printer is re-initialised at once and found ready.
    const PrinterSlot& slot = server.printers.gPrinterSlot[1];
    // The first printer lands in slot 1. The slot is held by reference, so the wait below sees its
    // status change.
    ASSERT_TRUE(slot.InUse);
    ASSERT_TRUE(WaitFor([&] { return slot.Status == PrinterStatus::Ready; }, 10000)) << slot.Status;
    ASSERT_EQ(server.lists.lvwPrinter.rowCount(), 1);

    ASSERT_FALSE(server.core.g.gbServiceStarted);
    // The service must be running before the job is sent: with it stopped the same kind of request
    // is answered with ERR.
    QTest::mouseClick(window.cmdService, Qt::LeftButton);
    ASSERT_TRUE(server.core.g.gbServiceStarted);

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.listener.LocalPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    // The fields are separated by tabs. The job names the printer by its slot id and asks for 3
    // copies, which is the number of label files counted below.
    client.write(ToCp1252(QStringLiteral("KEVRA\t1.00\tP\t%1\t2\t3\tWS1\t0\t\t\tanna\tjob\tHej").arg(slot.Id)));
    QByteArray reply;
    // TCP may deliver the reply in pieces, so each turn of the wait appends what has come.
    ASSERT_TRUE(WaitFor([&] { reply += client.readAll(); return reply.endsWith('\t'); }, 10000));
    EXPECT_EQ(reply, QByteArray("KEVRA\tOK\t"));
    const QString mdb = QDir(program).filePath(QStringLiteral("kevra.mdb"));
    // The OK reply does not show that the job is finished, so the test waits until it has left
    // both the list on screen and tbJob. The database is opened only once the list is empty,
    // because && stops at a false left side.
    ASSERT_TRUE(WaitFor([&] {
        return server.lists.lvwJob.rowCount() == 0 &&
               db::Database::Open(mdb)->OpenSnapshot(QStringLiteral("SELECT Id FROM tbJob"))->Eof();
    }, 20000));
    const QStringList names = QDir(labels).entryList({QStringLiteral("*.zpl")});
    ASSERT_EQ(names.size(), 3);  // the copies
    for (const QString& name : names) {
        QFile label(QDir(labels).filePath(name));
        ASSERT_TRUE(label.open(QIODevice::ReadOnly));
        const QByteArray text = label.readAll();
        // In ZPL, ^XF recalls a format stored in the printer, here R:2.ZPL. The label therefore
        // names the stored form and adds the job's own text to it.
        EXPECT_TRUE(text.contains("^XA^XFR:2.ZPL^FS")) << text.toStdString();
        EXPECT_TRUE(text.contains("Hej")) << text.toStdString();
    }

    // Delete on the printer list, the question answered Yes.
    window.lvwPrinter->setFocus();
    window.lvwPrinter->setCurrentIndex(window.lvwPrinter->model()->index(0, 0));
    // Queued before the key is pressed so that the answer is ready when the question comes. The
    // empty queue checked afterwards proves that the question was asked.
    box.answers.push_back(MsgAnswer::Yes);
    QTest::keyClick(window.lvwPrinter, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return server.lists.lvwPrinter.rowCount() == 0; }, 10000)) << Shown(box);
    EXPECT_TRUE(box.answers.empty()) << "the deletion asked nothing";
    EXPECT_TRUE(db::Database::Open(mdb)
                    ->OpenSnapshot(QStringLiteral("SELECT Id FROM tbPrinter WHERE Id = ?1"), {slot.Id})
                    ->Eof());
}

// Every control of the printer dialog, read back from tbPrinter after OK,
// for a new printer and for the same printer changed.
TEST_F(RunningServer, ThePrinterDialogStoresEveryControlForANewAndAChangedPrinter) {
    // findText gives -1 for a missing entry, and setting that index would silently clear the
    // choice. ASSERT needs a function returning void, which is why callers wrap the call instead
    // of testing a result.
    const auto choose = [](QComboBox* list, const QString& entry) {
        const int index = list->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        list->setCurrentIndex(index);
    };
    // Opens the database anew on each call, so it reads what was really written and not a value
    // held by the window. A missing row gives an empty list, and a null field is spelled <null> to
    // keep it apart from an empty text.
    const auto stored = [&] {
        const auto row = db::Database::Open(QDir(program).filePath(QStringLiteral("kevra.mdb")))
                             ->OpenSnapshot(QStringLiteral("SELECT * FROM tbPrinter WHERE Id = 1"));
        QStringList fields;
        if (row->Eof()) return fields;
        for (const char* name : {"Name", "PrinterTypeId", "ConnectionUsed", "Connection1", "Connection2",
                                 "NetConnectOnly", "Strobe", "Speed", "Passive", "CutterInstalled", "DispensingFeed",
                                 "ReverseFeed"}) {
            const QVariant value = row->Field(QLatin1String(name));
            fields << QLatin1String(name) + QLatin1Char('=') + (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        return fields;
    };

    // New: serial, every list away from its load value, passive.
    window->mnuPrinterNew->trigger();
    QPointer<PrinterDialog> dialog = VisibleDialog<PrinterDialog>();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->txtPrinterName, QStringLiteral("Kassa"));
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboPrinterType, QStringLiteral("Etikettskrivare typ 3")));
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboCOMPort, QStringLiteral("COM2:")));
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboCOMRate, QStringLiteral("57600")));
    // The row stores one less than the entry shown: strobe 7 becomes Strobe=6 and speed 4 becomes
    // Speed=3. The second half covers entries 1 and 8, stored as 0 and 7.
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboAdjStrobe, QStringLiteral("7")));
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboAdjSpeed, QStringLiteral("4")));
    ClickBox(dialog->chkPassive);
    // Set directly, without opening a further dialog. The three parts are cutter, dispensing feed
    // and reverse feed, so 1;80;10 is stored as CutterInstalled=1, DispensingFeed=80 and
    // ReverseFeed=10.
    dialog->cmdAdvancedUserData = QStringLiteral("1;80;10");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog; }, 10000)) << Shown(box);
    // Port and rate are joined by # in Connection1. No network address was given, so Connection2
    // is null and not an empty text.
    EXPECT_EQ(stored(), (QStringList{"Name=Kassa", "PrinterTypeId=3", "ConnectionUsed=1", "Connection1=COM2:#57600",
                                     "Connection2=<null>", "NetConnectOnly=0", "Strobe=6", "Speed=3", "Passive=1",
                                     "CutterInstalled=1", "DispensingFeed=80", "ReverseFeed=10"}));

    // Changed: network with its address, port and connect only, the lists
    // at their other ends, no longer passive.
    window->lvwPrinter->setCurrentIndex(window->lvwPrinter->model()->index(0, 0));
    // Edit works on the current row, so the printer has to be selected first.
    window->mnuPrinterEdit->trigger();
    dialog = VisibleDialog<PrinterDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboPrinterType, QStringLiteral("Etikettskrivare typ 5")));
    ClickBox(dialog->optConnection[1]);
    dialog->txtNetIP->clear();
    QTest::keyClicks(dialog->txtNetIP, QStringLiteral("127.0.0.1"));
    QTest::mouseDClick(dialog->lblNetPort, Qt::LeftButton);
    dialog->txtNetPort->clear();
    QTest::keyClicks(dialog->txtNetPort, QString::number(sim.printer(QStringLiteral("NET")).port));
    ClickBox(dialog->chkNetConnectOnly);
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboAdjStrobe, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(choose(dialog->cboAdjSpeed, QStringLiteral("8")));
    // A click toggles the box. It opens ticked from the stored Passive=1, so this click clears it.
    ClickBox(dialog->chkPassive);
    dialog->cmdAdvancedUserData = QStringLiteral("0;60;5");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog; }, 10000)) << Shown(box);
    // The serial settings stay in Connection1 although the network is now used; ConnectionUsed
    // alone tells which of the two counts.
    EXPECT_EQ(stored(),
              (QStringList{"Name=Kassa", "PrinterTypeId=5", "ConnectionUsed=2", "Connection1=COM2:#57600",
                           QStringLiteral("Connection2=127.0.0.1#%1").arg(sim.printer(QStringLiteral("NET")).port),
                           "NetConnectOnly=1", "Strobe=0", "Speed=7", "Passive=0", "CutterInstalled=0",
                           "DispensingFeed=60", "ReverseFeed=5"}));
}

// The click on OK does not return until the check is over, so nothing can be sent from the test
// body meanwhile. The client is prepared beforehand and driven by a timer and its own signals,
// which run while the check waits.
TEST_F(RunningServer, AClientIsAnsweredWhileTheCheckAfterOKWaitsOnASilentPrinter) {
    ASSERT_NO_FATAL_FAILURE(AddNetworkPrinter());
    const PrinterSlot& slot = server->printers.gPrinterSlot[1];
    ASSERT_TRUE(WaitFor([&] { return slot.Status == PrinterStatus::Ready; }, 10000)) << slot.Status;
    // The fault is switched on only after the printer was added and found ready, as both need a
    // printer that answers.
    ASSERT_TRUE(sim.Command(QStringLiteral("fault NET silent on")).startsWith(QLatin1String("ok")));

    window->lvwPrinter->setCurrentIndex(window->lvwPrinter->model()->index(0, 0));
    window->mnuPrinterEdit->trigger();
    QPointer<PrinterDialog> dialog = VisibleDialog<PrinterDialog>();
    ASSERT_TRUE(dialog);

    // Half a second into the check, while the library waits for the printer,
    // a client connects and asks; its answer is timed from the write.
    QTcpSocket client;
    QElapsedTimer sent;
    qint64 answeredAfterMs = -1;
    bool answeredWhileChecking = false;
    QByteArray reply;
    // Later pieces are added to the reply, but only the first sets the time. The slot's status is
    // noted at that same moment, because by the time the click returns the check is over and the
    // status has changed.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        reply += client.readAll();
        if (answeredAfterMs >= 0) return;
        answeredAfterMs = sent.elapsed();
        answeredWhileChecking = slot.Status == PrinterStatus::Checking;
    });
    QObject::connect(&client, &QTcpSocket::connected, [&] {
        client.write(ToCp1252(QStringLiteral("KEVRA\t1.00\tP\t1\t2\t1\tWS1\t0\t\t\tanna\tjob\tHej")));
        sent.start();
    });
    // With the client as context, the timer's call is dropped if the client is destroyed first.
    QTimer::singleShot(500, &client, [&] { client.connectToHost(QStringLiteral("127.0.0.1"), server->listener.LocalPort()); });
    QElapsedTimer check;
    check.start();
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    const qint64 checkMs = check.elapsed();
    std::printf("check after OK on a silent printer: %lld ms; client answered after %lld ms\n",
                static_cast<long long>(checkMs), static_cast<long long>(answeredAfterMs));

    // Allows 500 ms of slack, so the check must last at least 2500 ms. A shorter one would mean
    // that the printer was not silent and the rest proves nothing.
    EXPECT_GE(checkMs, kLibraryTimeoutMs - 500) << "the check did not wait on the printer";
    // Gives a late answer time to arrive, so that it fails on the checks below and not for want of
    // an answer.
    ASSERT_TRUE(WaitFor([&] { return answeredAfterMs >= 0; }, 5000));
    EXPECT_TRUE(answeredWhileChecking);
    // The client connects about 500 ms into a check of at least 2500 ms. An answer held back until
    // the check ended would take some 2000 ms, far above this limit.
    EXPECT_LT(answeredAfterMs, 300);
    // The service is stopped: the request is refused, but answered.
    EXPECT_TRUE(reply.startsWith("KEVRA\tERR\t")) << reply.toStdString();
    EXPECT_EQ(slot.Status, PrinterStatus::Error);
}

}  // namespace
