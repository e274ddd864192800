// kevra_harness: the request road without a window.
//
//   kevra_harness <program folder> [--settings-root <folder>] [--port <n>] [--address <ip>]
//
// Opens the program folder's database, puts the printers of tbPrinter into
// their slots as Ready or Passive, rebuilds the queue, starts the print
// service and listens on the port of tbServer (or the one given; 0 for any).
// Prints "listening PORT" when ready and runs until SIGTERM or SIGINT.
#include "core/core_context.h"
#include "core/database.h"
#include "core/server_record.h"
#include "core/settings_values.h"
#include "core/strings.h"
#include "printers/slots.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"
#include "server/request_protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    (void)!write(gSignalPipe[1], &c, 1);
}

// No one to ask: a box is written to standard error and gets its default answer.
class StderrMessageBox : public MessageBoxPort {
public:
    MsgAnswer MsgBox(const MessageBoxRequest& r) override {
        std::fprintf(stderr, "kevra_harness: %s\n", qPrintable(r.text));
        switch (r.buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return r.defaultButton == 1 ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::OKCancel: return r.defaultButton == 1 ? MsgAnswer::OK : MsgAnswer::Cancel;
        case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
        default: return MsgAnswer::OK;
        }
    }
};

class NoPointer : public BusyPointerPort {
public:
    void SetMousePointer(qint16) override {}
};

void LoadPrinters(Database& database, PrinterSlots& printers) {
    db::TableRecordset& rs = *database.rsPrinter;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        const qint32 id = NullToLong(rs.Field(QStringLiteral("Id")), 0);
        if (id < 1 || id >= PrinterSlots::kUpperIndex) continue;
        PrinterSlot& slot = printers.gPrinterSlot[size_t(id)];
        slot.Id = id;
        slot.InUse = true;
        slot.SetName(rs.Field(QStringLiteral("Name")).toString());
        slot.Passive = NullToLong(rs.Field(QStringLiteral("Passive")), 0) != 0;
        printers.SrvPrinterSetStatus(slot, slot.Passive ? PrinterStatus::Passive : PrinterStatus::Ready,
                                     printers.SrvStatusWord(slot.Passive ? PrinterStatus::Passive : PrinterStatus::Ready));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the program folder"));
    QCommandLineOption settingsRoot(QStringLiteral("settings-root"), QStringLiteral("Settings folder."),
                                    QStringLiteral("folder"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port instead of tbServer's."),
                                  QStringLiteral("n"));
    QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                               QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    parser.addOptions({settingsRoot, portOption, address});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }

    CoreContext core(parser.positionalArguments()[0], parser.value(settingsRoot));
    StderrMessageBox box;
    NoPointer pointer;
    core.messageBox = &box;
    core.busyPointer = &pointer;
    core.g.gbSilentMode = 1;
    SettingsReadLanguage(core);
    SettingsReadUserSwitches(core);
    SettingsReadAddinScala(core);
    core.log.LogInit(QStringLiteral("QelServer"));
    core.g.gsAppTitle = core.texts.LangGetString(9003, QString());
    core.g.gsProgramName = core.g.gsAppTitle;
    core.g.gsSettingsTitle = core.texts.LangGetString(9001, QString());

    Database database(core);
    if (!database.SrvOpenDatabases() || !database.SrvPrinterOpenDB() || !database.SrvTemplateTypeOpenDB() ||
        !database.SrvJobOpenDB()) {
        std::fputs("kevra_harness: the database could not be opened\n", stderr);
        return 1;
    }
    PrinterSlots printers;
    printers.MainInitPrinterArray();
    printers.SrvInitStatusTexts(core.texts);
    MainLists lists(core, printers);
    lists.SrvInitMainLists(0, 9000, 9000, QStringLiteral("harness"));
    LoadPrinters(database, printers);
    JobStore jobs(core, database, printers, lists.lvwJob);
    jobs.SrvInitAllJobs();
    core.g.gbServiceStarted = true;

    Listener listener(core.log);
    listener.listenAddress = QHostAddress(parser.value(address));
    RequestProtocol protocol(core, printers, lists, database, jobs, listener);
    QObject::connect(&listener, &Listener::dataArrival, [&](const QString& data, qint16 index) { protocol.SrvHandleRequest(data, index); });
    const qint32 port =
        parser.isSet(portOption) ? parser.value(portOption).toInt() : SrvGetServerPort(database);
    if (!listener.MainInitTCP(port)) {
        std::fprintf(stderr, "kevra_harness: cannot listen on port %d\n", port);
        return 1;
    }

    if (pipe(gSignalPipe) != 0) return 1;
    QSocketNotifier stop(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    std::printf("listening %u\n", unsigned(listener.LocalPort()));
    std::fflush(stdout);
    const int rc = app.exec();
    database.SrvCloseDatabases();
    return rc;
}
