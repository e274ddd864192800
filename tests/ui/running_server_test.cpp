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
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include "ui/main_window_views.h"
#include <functional>
#include <gtest/gtest.h>

namespace {

std::string Shown(const ScriptedMessageBox& box) { return box.texts().join(QStringLiteral(" | ")).toStdString(); }

TEST(RunningServer, APrinterAddedInTheDialogPrintsAJobAndIsDeletedAgain) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    InstallProgramFolder(program, dir.filePath(QStringLiteral("settings")));
    ASSERT_TRUE(InstallComApiLibrary(program, {}, 3000));
    const QString labels = dir.filePath(QStringLiteral("labels"));
    QDir().mkpath(labels);
    PrinterSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("NET")}, labels, &error)) << error.toStdString();

    LoadedComApi comapi(program);
    ServerOptions options;
    options.programFolder = program;
    options.settingsRoot = dir.filePath(QStringLiteral("settings"));
    options.programPath = QDir(program).filePath(QStringLiteral("QelServer"));
    options.api = comapi.source();
    options.listenAddress = QHostAddress::LocalHost;
    options.port = 0;
    ServerApp server(options);
    WindowServices services(server);
    frmSrvMain window(server.core, server.lists, server.printers, services);
    services.attachWindow(window);
    ScriptedMessageBox box;
    server.core.messageBox = &box;
    server.core.window = &window;
    server.core.controls = &window;
    server.core.tray = &window.tray();
    ConnectWindowCommands(server, window, services);
    ASSERT_EQ(server.Form_Load(), StartupEnd::Running);
    window.show();

    // Printer > New, the fields typed as an operator types them.
    window.mnuPrinterNew->trigger();
    QPointer<PrinterDialog> dialog = VisibleDialog<PrinterDialog>();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->txtPrinterName, QStringLiteral("Lager"));
    ClickBox(dialog->optConnection[1]);
    dialog->txtNetIP->clear();
    QTest::keyClicks(dialog->txtNetIP, QStringLiteral("127.0.0.1"));
    // The simulator's port is not the usual 23: the port box opens on a
    // double click on its label.
    QTest::mouseDClick(dialog->lblNetPort, Qt::LeftButton);
    ASSERT_TRUE(dialog->txtNetPort->isEnabled());
    dialog->txtNetPort->clear();
    QTest::keyClicks(dialog->txtNetPort, QString::number(sim.printer(QStringLiteral("NET")).port));
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog || !dialog->isVisible(); }, 20000)) << Shown(box);

    // The saved printer is re-initialised at once and found ready.
    const PrinterSlot& slot = server.printers.gPrinterSlot[1];
    ASSERT_TRUE(slot.InUse);
    ASSERT_TRUE(WaitFor([&] { return slot.Status == PrinterStatus::Ready; }, 10000)) << slot.Status;
    ASSERT_EQ(server.lists.lvwPrinter.rowCount(), 1);

    ASSERT_FALSE(server.core.g.gbServiceStarted);
    QTest::mouseClick(window.cmdService, Qt::LeftButton);
    ASSERT_TRUE(server.core.g.gbServiceStarted);

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.listener.LocalPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(ToCp1252(QStringLiteral("KEVRA\t1.00\tP\t%1\t2\t3\tWS1\t0\t\t\tanna\tjob\tHej").arg(slot.Id)));
    QByteArray reply;
    ASSERT_TRUE(WaitFor([&] { reply += client.readAll(); return reply.endsWith('\t'); }, 10000));
    EXPECT_EQ(reply, QByteArray("KEVRA\tOK\t"));
    const QString mdb = QDir(program).filePath(QStringLiteral("kevra.mdb"));
    ASSERT_TRUE(WaitFor([&] {
        return server.lists.lvwJob.rowCount() == 0 &&
               db::Database::Open(mdb)->OpenSnapshot(QStringLiteral("SELECT Id FROM tbJob"))->Eof();
    }, 20000));
    const QStringList names = QDir(labels).entryList({QStringLiteral("*.label")});
    ASSERT_EQ(names.size(), 3);  // the copies
    for (const QString& name : names) {
        QFile label(QDir(labels).filePath(name));
        ASSERT_TRUE(label.open(QIODevice::ReadOnly));
        const QByteArray text = label.readAll();
        EXPECT_TRUE(text.contains("layout 2.lbl")) << text.toStdString();
        EXPECT_TRUE(text.contains("Hej")) << text.toStdString();
    }

    // Delete on the printer list, the question answered Yes.
    window.lvwPrinter->setFocus();
    window.lvwPrinter->setCurrentIndex(window.lvwPrinter->model()->index(0, 0));
    box.answers.push_back(MsgAnswer::Yes);
    QTest::keyClick(window.lvwPrinter, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return server.lists.lvwPrinter.rowCount() == 0; }, 10000)) << Shown(box);
    EXPECT_TRUE(box.answers.empty()) << "the deletion asked nothing";
    EXPECT_TRUE(db::Database::Open(mdb)
                    ->OpenSnapshot(QStringLiteral("SELECT Id FROM tbPrinter WHERE Id = ?1"), {slot.Id})
                    ->Eof());
    server.Unload(UnloadMode::ForcedQuit);
}

}  // namespace
