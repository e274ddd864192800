// kevra_startup_bench: what the size of the queue costs.
//
//   kevra_startup_bench [--jobs 10,100000] [--ticks 2000] [--folder <dir>]
//
// For each queue size: a program folder with that many jobs in tbJob, the
// server's start-up timed until it listens (and the memory it took), then the
// dispatcher tick of a printer whose first job is handed over on every tick.
// Goals: start-up with 100,000 jobs listening within 2 s; a tick at 100,000
// jobs costs at most twice a tick at 10.
#include "platform/db/database.h"
#include "server/event_loop.h"
#include "server/server_app.h"
#include "support/program_folder.h"
#include "support/wait_for.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes every print and lets the bench end it; a check finds the printer
// ready, from the event loop.
class InstantPrinter : public QelPrinter {
public:
    QString Result() const override { return result_; }
    bool StartCheck() override {
        QMetaObject::invokeMethod(
            this,
            [this] {
                result_ = QStringLiteral("OK\t");
                emit MPCheckFinished();
            },
            Qt::QueuedConnection);
        return true;
    }
    bool StartPrintJob() override {
        result_ = QStringLiteral("ERR\tbench");
        return true;
    }

private:
    QString result_;
};

long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void MakeFolder(const QString& folder, const QString& settings, int jobs) {
    InstallProgramFolder(folder, settings);
    auto db = db::Database::Open(QDir(folder).filePath(QStringLiteral("kevra.mdb")));
    db->Execute(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection2) "
                               "VALUES (1, 'A', 1, 2, '127.0.0.1#9100'), (2, 'B', 1, 2, '127.0.0.1#9101')"));
    db->Execute(QStringLiteral("BEGIN"));
    for (int id = 1; id <= jobs; ++id) {
        // Most jobs wait for printer 2, so that printer 1's first job is the
        // last in the queue: the dispatcher's search cannot stop early.
        const int printer = id == jobs ? 1 : 2;
        db->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, ?2, ?3)"),
                    {id, printer,
                     QStringLiteral("KEVRA\t1.00\tP\t%1\t1\t1\tWS%2\t0\t\t\tbench\tjob %3\t").arg(printer).arg(id % 7).arg(id)});
    }
    db->Execute(QStringLiteral("COMMIT"));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    UsePlainEventLoop();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Queue sizes."), QStringLiteral("list"),
                                        QStringLiteral("10,100000"));
    const QCommandLineOption ticksOption(QStringLiteral("ticks"), QStringLiteral("Ticks measured."),
                                         QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Work folder."),
                                          QStringLiteral("dir"));
    parser.addOptions({jobsOption, ticksOption, folderOption});
    parser.process(app);
    QTemporaryDir temp(parser.isSet(folderOption) ? parser.value(folderOption) + QStringLiteral("/XXXXXX")
                                                  : QDir::tempPath() + QStringLiteral("/kevra-bench-XXXXXX"));
    const int ticks = parser.value(ticksOption).toInt();

    std::printf("%8s %14s %12s %14s\n", "jobs", "listening ms", "memory MB", "tick us");
    std::vector<double> tickMedians;
    for (const QString& n : parser.value(jobsOption).split(QLatin1Char(','))) {
        const int jobs = n.toInt();
        const QString folder = temp.filePath(QStringLiteral("program-") + n);
        const QString settings = temp.filePath(QStringLiteral("settings-") + n);
        MakeFolder(folder, settings, jobs);

        ServerOptions options;
        options.programFolder = folder;
        options.settingsRoot = settings;
        options.factory = [](qint32) { return std::make_unique<InstantPrinter>(); };
        options.listenAddress = QHostAddress::LocalHost;
        options.port = 0;
        const long before = ResidentKb();
        QElapsedTimer clock;
        clock.start();
        auto server = std::make_unique<ServerApp>(options);
        if (server->Form_Load() != StartupEnd::Running || !server->listener.isListening()) {
            std::fprintf(stderr, "kevra_startup_bench: start-up failed at %d jobs\n", jobs);
            return 1;
        }
        const double startupMs = double(clock.nsecsElapsed()) / 1e6;
        const long memoryKb = ResidentKb() - before;
        if (server->lists.lvwJob.count() != jobs) {
            std::fprintf(stderr, "kevra_startup_bench: %d of %d jobs queued\n", server->lists.lvwJob.count(), jobs);
            return 1;
        }

        PrinterSlot& slot = server->printers.gPrinterSlot[1];
        // The first status poll's check ends in the event loop.
        WaitFor([&] { return slot.Status != PrinterStatus::Checking; }, 5000);
        server->cmdService_Click();
        QelPrinter* printer = server->components.MainSetQelPrinterRef(nullptr, 1);
        std::vector<double> costs;
        costs.reserve(size_t(ticks));
        for (int i = 0; i < ticks; ++i) {
            clock.restart();
            server->tmrJob_Timer(0);
            costs.push_back(double(clock.nsecsElapsed()) / 1e3);
            if (printer->JobId != jobs || slot.Status != PrinterStatus::Working) {
                std::fprintf(stderr, "kevra_startup_bench: the tick did not hand over the job\n");
                return 1;
            }
            // Ends the print with an error and makes the printer ready, so
            // that the queue keeps its size.
            server->MainUpdatePrinterStatusAfterMPPrintJob(printer, 1);
            server->printers.SrvPrinterSetStatus(slot, PrinterStatus::Ready, QString());
        }
        tickMedians.push_back(Median(costs));
        std::printf("%8d %14.1f %12.1f %14.1f\n", jobs, startupMs, double(memoryKb) / 1024.0, tickMedians.back());
        std::fflush(stdout);
        server->Unload(UnloadMode::ForcedQuit);
    }
    if (tickMedians.size() >= 2)
        std::printf("tick ratio last/first: %.2f\n", tickMedians.back() / tickMedians.front());
    return 0;
}
