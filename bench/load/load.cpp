// kevra_load: print requests over loopback from C clients at once, each
// waiting for the reply to its request before it sends the next, against the
// headless harness and against the reference server, level by level in the
// same run. Prints requests per second and the 50th and 99th percentile
// latency of each, the ratio harness/reference, and then checks that every
// request the harness answered OK is in its tbJob exactly once.
//
//   kevra_load [--bin <folder>] [--work <folder>] [--clients 1,8,32]
//              [--seconds <s per run>] [--max-requests <per client and run>]
//              [--rounds <runs per server and client count>]
#include "core/error.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Settings of one measurement, shared by the client threads as a const reference. main empties
// clients before it fills in the command line's list, so these defaults are not added to it.
struct Options {
    std::vector<int> clients{1, 8, 32};
    double seconds = 3;
    long maxRequests = 2000;  // per client and run
    int rounds = 3;           // runs per server and client count, taking turns
};

// A server process that prints "listening PORT" when ready.
class Server {
public:
    // Returns only once the port is known; otherwise it throws, so a constructed Server can be
    // connected to at once.
    Server(const QString& program, const QStringList& args) {
        process_.setProgram(program);
        process_.setArguments(args);
        // Standard error goes straight to the user, while standard output stays readable here for
        // the port line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) throw Failure(1, QStringLiteral("cannot start ") + program);
        while (port_ == 0) {
            // Buffered lines are looked for first, because waitForReadyRead reports only newly
            // arriving data. The 30 seconds apply to each wait, not to the whole start.
            if (!process_.canReadLine() && !process_.waitForReadyRead(30000))
                throw Failure(1, program + QStringLiteral(" did not start listening"));
            while (process_.canReadLine()) {
                const QString line = QString::fromLatin1(process_.readLine()).trimmed();
                // Other lines are skipped. The prefix is 10 characters long, so "listening 40123"
                // gives 40123.
                if (line.startsWith(QLatin1String("listening "))) port_ = line.mid(10).toInt();
            }
        }
    }
    // Asks the process to end and gives it 10 seconds for an orderly shutdown before it kills it.
    // The last wait collects a killed process; after a normal end it returns at once.
    ~Server() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// What one client thread gathers. Each thread writes to its own element, so no lock is needed, and
// Run reads them only after the join.
struct ClientResult {
    std::vector<double> latenciesMs;
    std::vector<std::string> okRequests;
    long failures = 0;
};

// Returns a connected socket that the caller must close, or -1 with the socket already closed.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A receive that gets nothing for 10 seconds fails, so a silent server cannot hold a client,
    // and with it the join in Run, forever.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A reply is complete when it ends with "OK" TAB or with its four-digit code.
bool Complete(const std::string& reply) {
    // The shortest full reply, "KEVRA" TAB "OK" TAB, has 9 characters. One that ends in a code
    // needs at least 10: the 6 of the prefix and 4 digits.
    if (reply.size() < 9 || reply.compare(0, 6, "KEVRA\t") != 0) return false;
    if (reply.size() >= 3 && reply.compare(reply.size() - 3, 3, "OK\t") == 0) return true;
    if (reply.size() < 10) return false;
    return std::all_of(reply.end() - 4, reply.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The body of one client thread: connect, wait until all clients of the run have tried to connect,
// then send one request at a time until the deadline or the request limit. The deadline is checked
// only between requests, so the last reply may come after it.
void RunClient(int port, const std::string& tag, int client, const Options& options, Clock::time_point deadline,
               std::atomic<int>& ready, int total, ClientResult& result) {
    const int fd = Connect(port);
    // Counted even when the connection failed, since the others spin until ready reaches total and
    // would otherwise never start.
    ready.fetch_add(1);
    while (ready.load() < total) std::this_thread::yield();
    if (fd < 0) {
        ++result.failures;
        return;
    }
    char buffer[4096];
    for (long seq = 0; seq < options.maxRequests && Clock::now() < deadline; ++seq) {
        // Tag, client and sequence number make the job name, such as h8-0-3-5 for the harness, 8
        // clients, round 0, client 3, request 5. Names stay distinct as long as the list gives
        // each client count once.
        const std::string job = tag + "-" + std::to_string(client) + "-" + std::to_string(seq);
        const std::string request = "KEVRA\t1.00\tP\t1\t1\t1\tWS" + std::to_string(client) +
                                    "\t0\t\t\tbench\t" + job + "\t\r\n";
        const auto start = Clock::now();
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
        // SIGPIPE would end the whole program. A partial send counts as a failure too.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            ++result.failures;
            break;
        }
        std::string reply;
        // TCP may deliver a reply in pieces, so they are collected until the text is complete. A
        // closed connection, an error or the timeout leaves it incomplete.
        while (!Complete(reply)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, size_t(n));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Only the plain OK reply counts as a success; any other outcome adds a failure and no
        // latency.
        if (reply != "KEVRA\tOK\t") {
            ++result.failures;
            // After an incomplete reply the client stops, because the rest could arrive later and
            // be taken for the answer to the next request. A complete reply with a code leaves the
            // connection in step, so the client goes on.
            if (!Complete(reply)) break;
            continue;
        }
        result.latenciesMs.push_back(ms);
        result.okRequests.push_back(request);
    }
    ::close(fd);
}

// The merged figures of all clients in one run, or of several runs added together.
struct RunResult {
    std::vector<double> latenciesMs;
    double elapsed = 0;
    long failures = 0;
    std::vector<std::string> okRequests;

    // Runs against one server follow each other, so their times add up. Three runs of 3 seconds
    // with 3000 answers each give 9000 / 9 = 1000 per second, not an average of three rates.
    void add(RunResult&& other) {
        latenciesMs.insert(latenciesMs.end(), other.latenciesMs.begin(), other.latenciesMs.end());
        elapsed += other.elapsed;
        failures += other.failures;
        for (std::string& r : other.okRequests) okRequests.push_back(std::move(r));
    }
    // latenciesMs has one entry for each OK reply, so failed requests do not raise the rate.
    double rps() const { return elapsed > 0 ? double(latenciesMs.size()) / elapsed : 0; }
};

// Picks the nearest measured value without interpolating, and needs the vector sorted in ascending
// order. With 100 values, p = 0.99 gives 0.99 * 99 + 0.5 = 98.51, thus index 98; p = 0.50 gives
// index 50.
double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[at];
}

RunResult Run(int port, const std::string& tag, int clients, const Options& options) {
    // Sized before the threads start, because each one holds a reference to its element and a
    // growing vector would move them.
    std::vector<ClientResult> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    const auto start = Clock::now();
    // The deadline counts from before the threads are created, so connecting takes its share of
    // the run's time.
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(RunClient, port, tag, c, std::cref(options), deadline, std::ref(ready), clients,
                             std::ref(results[size_t(c)]));
    for (std::thread& t : threads) t.join();
    RunResult run;
    // Measured after the last join, so it includes connecting and replies that came in after the
    // deadline, and can be longer than options.seconds.
    run.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (ClientResult& r : results) {
        run.latenciesMs.insert(run.latenciesMs.end(), r.latenciesMs.begin(), r.latenciesMs.end());
        run.failures += r.failures;
        for (std::string& s : r.okRequests) run.okRequests.push_back(std::move(s));
    }
    // Let the server see the clients close before the next run connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return run;
}

// How many times each job text is stored.
QHash<QString, int> StoredJobs(const QString& file) {
    // The harness is still running when main calls this, so its database is opened for reading
    // only.
    db::OpenOptions readOnly;
    readOnly.readOnly = true;
    auto snapshot = db::Database::Open(file, readOnly)->OpenSnapshot(QStringLiteral("SELECT Job FROM tbJob"));
    QHash<QString, int> count;
    for (; !snapshot->Eof(); snapshot->MoveNext()) ++count[snapshot->Field(QStringLiteral("Job")).toString()];
    return count;
}

// Installs a fresh program folder, adds one printer with Id 1 and returns the path of its database
// file.
QString MakeProgramFolder(const QString& path, const QString& settings) {
    kevrasetup::InstallOptions install;
    install.programFolder = path;
    install.settingsRoot = settings;
    install.iterations = 1000;
    kevrasetup::Install(install);
    db::Database::Open(QDir(path).filePath(QStringLiteral("kevra.mdb")))
        ->Execute(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed) "
                                 "VALUES (1, 'Bench', 1, 2)"));
    return QDir(path).filePath(QStringLiteral("kevra.mdb"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption binOption(QStringLiteral("bin"), QStringLiteral("Folder of the server binaries."),
                                 QStringLiteral("folder"), QCoreApplication::applicationDirPath());
    QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Folder for the program folders."),
                                  QStringLiteral("folder"));
    QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Client counts."),
                                     QStringLiteral("list"), QStringLiteral("1,8,32"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each run."),
                                     QStringLiteral("s"), QStringLiteral("3"));
    QCommandLineOption maxOption(QStringLiteral("max-requests"), QStringLiteral("Requests per client and run."),
                                 QStringLiteral("n"), QStringLiteral("2000"));
    QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Runs per server and client count."),
                                    QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions({binOption, workOption, clientsOption, secondsOption, maxOption, roundsOption});
    parser.process(app);

    Options options;
    options.clients.clear();
    for (const QString& c : parser.value(clientsOption).split(QLatin1Char(','))) {
        const int n = c.toInt();
        // toInt gives 0 for text that is not a number, so an entry such as "x" or an empty one is
        // refused here as well.
        if (n < 1 || n > 32) {
            std::fputs("kevra_load: client counts are 1 to 32\n", stderr);
            return 2;
        }
        options.clients.push_back(n);
    }
    options.seconds = parser.value(secondsOption).toDouble();
    options.maxRequests = parser.value(maxOption).toLong();
    // At least one round is run, even for 0 or text that is not a number.
    options.rounds = std::max(1, parser.value(roundsOption).toInt());

    // Declared outside the try block so that it outlives both Server objects: the processes are
    // stopped before the temporary folder is removed. A folder given with --work is left in place.
    std::unique_ptr<QTemporaryDir> temp;
    QString work = parser.value(workOption);
    if (work.isEmpty()) {
        temp = std::make_unique<QTemporaryDir>();
        work = temp->path();
    }
    const QDir dir(work);
    const QString bin = parser.value(binOption);
    try {
        const QString harnessDb = MakeProgramFolder(dir.filePath(QStringLiteral("harness")),
                                                    dir.filePath(QStringLiteral("harness-settings")));
        const QString referenceDb = MakeProgramFolder(dir.filePath(QStringLiteral("reference")),
                                                      dir.filePath(QStringLiteral("reference-settings")));
        // Port 0 lets the system choose a free port, which Server reads from the "listening" line.
        Server harness(QDir(bin).filePath(QStringLiteral("kevra_harness")),
                       {dir.filePath(QStringLiteral("harness")), QStringLiteral("--settings-root"),
                        dir.filePath(QStringLiteral("harness-settings")), QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
        Server reference(QDir(bin).filePath(QStringLiteral("kevra_reference_server")), {referenceDb});

        std::printf("%8s | %10s %9s %9s | %10s %9s %9s | %6s\n", "clients", "harness/s", "p50 ms", "p99 ms",
                    "ref/s", "p50 ms", "p99 ms", "ratio");
        std::vector<std::string> answeredOk;
        long harnessFailures = 0, referenceFailures = 0;
        for (int c : options.clients) {
            // The two servers take turns, so that a change in the machine's
            // other load during the measurement falls on both alike.
            RunResult h, r;
            for (int round = 0; round < options.rounds; ++round) {
                // The letter put before this tag tells the two servers' job names apart.
                const std::string tag = std::to_string(c) + "-" + std::to_string(round);
                h.add(Run(harness.port(), "h" + tag, c, options));
                r.add(Run(reference.port(), "r" + tag, c, options));
            }
            harnessFailures += h.failures;
            referenceFailures += r.failures;
            // Percentile relies on this order, and the rounds were only appended one after
            // another.
            std::sort(h.latenciesMs.begin(), h.latenciesMs.end());
            std::sort(r.latenciesMs.begin(), r.latenciesMs.end());
            std::printf("%8d | %10.1f %9.2f %9.2f | %10.1f %9.2f %9.2f | %6.2f\n", c, h.rps(),
                        Percentile(h.latenciesMs, 0.50), Percentile(h.latenciesMs, 0.99), r.rps(),
                        Percentile(r.latenciesMs, 0.50), Percentile(r.latenciesMs, 0.99),
                        r.rps() > 0 ? h.rps() / r.rps() : 0.0);
            std::fflush(stdout);
            // Only the harness's requests are kept for the check against the database; the
            // reference server is measured but its storage is not examined.
            for (std::string& s : h.okRequests) answeredOk.push_back(std::move(s));
        }

        const QHash<QString, int> stored = StoredJobs(harnessDb);
        long missing = 0, duplicated = 0;
        for (const std::string& request : answeredOk) {
            // The key is the whole request, including its closing CR LF, so a job is found only if
            // its text was stored exactly as sent. A request that was not stored gives 0.
            const int n = stored.value(QString::fromLatin1(request.data(), qsizetype(request.size())));
            if (n == 0) ++missing;
            if (n > 1) ++duplicated;
        }
        std::printf("harness: %zu requests answered OK, %ld missing from tbJob, %ld stored more than once; "
                    "%ld failed requests (reference: %ld)\n",
                    answeredOk.size(), missing, duplicated, harnessFailures, referenceFailures);
        // Lost or repeated jobs and failed harness requests make the exit status 1. Failures of
        // the reference server are printed but do not change it.
        return missing == 0 && duplicated == 0 && harnessFailures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kevra_load: %s\n", e.what());
        return 1;
    }
}
