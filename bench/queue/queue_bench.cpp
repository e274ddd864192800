// kevra_queue_bench: how long the operations on a long queue take.
//
//   kevra_queue_bench [--jobs 1000,10000,100000] [--front <n>]
//
// For each queue length: the start-up rebuild of the job list from tbJob, the
// operator's delete-all, a client's configuration delete with "*" and "*",
// and the removal of the front job as a finished print does it (the average
// over --front removals, each with its own commit, and the list's part of it
// alone). Runs on a program folder made by the database tool in a temporary
// folder, without a window and without a client connection.
#include "core/core_context.h"
#include "core/database.h"
#include "platform/db/database.h"
#include "printers/slots.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"
#include "server/request_protocol.h"
#include "support/program_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

class AlwaysYes : public MessageBoxPort {
public:
    MsgAnswer MsgBox(const MessageBoxRequest&) override { return MsgAnswer::Yes; }
};

QString JobText(int n) {
    return QStringLiteral("KEVRA\t1.00\tP\t1\t7\t1\tWS%1\t0\t\t\tanna\tjob %2\t\r\n").arg(n % 17).arg(n);
}

struct Bench {
    QTemporaryDir folder, settings;
    std::unique_ptr<CoreContext> core;
    AlwaysYes box;
    std::unique_ptr<Database> database;
    PrinterSlots printers;
    std::unique_ptr<MainLists> lists;
    std::unique_ptr<JobStore> jobs;
    std::unique_ptr<Listener> listener;
    std::unique_ptr<RequestProtocol> protocol;

    Bench() {
        InstallProgramFolder(folder.path(), settings.path());
        core = std::make_unique<CoreContext>(folder.path(), settings.path());
        core->messageBox = &box;
        core->g.gbSilentMode = 1;
        database = std::make_unique<Database>(*core);
        if (!database->SrvOpenDatabases() || !database->SrvJobOpenDB()) {
            std::fputs("kevra_queue_bench: the database could not be opened\n", stderr);
            std::exit(1);
        }
        printers.MainInitPrinterArray();
        lists = std::make_unique<MainLists>(*core, printers);
        lists->SrvInitMainLists(0, 9000, 9000, QStringLiteral("bench"));
        jobs = std::make_unique<JobStore>(*core, *database, printers, lists->lvwJob);
        listener = std::make_unique<Listener>(core->log);
        protocol = std::make_unique<RequestProtocol>(*core, printers, *lists, *database, *jobs, *listener);
        protocol->yield = [] {};
    }

    // n queued jobs, stored by another connection at once and listed as at start-up.
    double Fill(int n) {
        auto other = db::Database::Open(folder.filePath(QStringLiteral("kevra.mdb")));
        other->Execute(QStringLiteral("BEGIN"));
        other->Execute(QStringLiteral("DELETE FROM tbJob"));
        for (int i = 1; i <= n; ++i)
            other->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, 1, ?2)"),
                           {i, JobText(i)});
        other->Execute(QStringLiteral("COMMIT"));
        return Time([&] { jobs->SrvInitAllJobs(); });
    }

    int Stored() {
        auto s = database->dbMain->OpenSnapshot(QStringLiteral("SELECT count(*) AS n FROM tbJob"));
        return s->Field(QStringLiteral("n")).toInt();
    }

    template <typename F>
    double Time(F&& f) {
        QElapsedTimer clock;
        clock.start();
        f();
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Queue lengths."), QStringLiteral("list"),
                                  QStringLiteral("1000,10000,100000"));
    QCommandLineOption frontOption(QStringLiteral("front"), QStringLiteral("Front removals to average."),
                                   QStringLiteral("n"), QStringLiteral("200"));
    parser.addOptions({jobsOption, frontOption});
    parser.process(app);
    const int front = parser.value(frontOption).toInt();

    Bench b;
    std::printf("%8s %12s %14s %14s %16s %16s\n", "jobs", "rebuild ms", "delete-all ms", "* * delete ms",
                "front job ms", "front row us");
    for (const QString& item : parser.value(jobsOption).split(QLatin1Char(','))) {
        const int n = item.toInt();
        const double rebuild = b.Fill(n);
        const double all = b.Time([&] { b.jobs->SrvMainDeleteAllJobs(); });
        const bool allGone = b.lists->lvwJob.count() == 0 && b.Stored() == 0;

        b.Fill(n);
        const QString request = QStringLiteral("KEVRA\t1.00\tC\t\t\t\t\t\t\t\t3\t*\t*");
        const double config = b.Time([&] { b.protocol->SrvHandleRequest(request, 1); });
        const bool configGone = b.lists->lvwJob.count() == 0 && b.Stored() == 0;

        // A finished print deletes its job, the front row, with one commit;
        // the list's part is timed on its own as well.
        b.Fill(n);
        const int k = std::min(front, n / 2);
        const double printed = b.Time([&] {
            for (int i = 1; i <= k; ++i) b.jobs->SrvDeleteJob(i);
        });
        const double rowOnly = b.Time([&] {
            for (int i = k + 1; i <= 2 * k; ++i) b.jobs->SrvListRemoveJob(i);
        });
        const bool frontRight = b.lists->lvwJob.count() == n - 2 * k && b.Stored() == n - k;

        std::printf("%8d %12.1f %14.1f %14.1f %16.3f %16.2f%s\n", n, rebuild, all, config, printed / k,
                    rowOnly * 1000.0 / k, allGone && configGone && frontRight ? "" : "  (jobs left behind!)");
        std::fflush(stdout);
    }
    return 0;
}
