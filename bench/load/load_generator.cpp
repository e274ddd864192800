// kevra_load: measures the harness against the reference server.
//
//   kevra_load [--seconds <n per server and count>] [--rounds <n>] [--folder <work folder>]
//              [--clients 1,8,32] [--baseline <an earlier kevra_harness>]
//
// Builds a program folder with the database tool (one printer), starts the
// harness and the reference server from the folder of this program, and for
// each client count C keeps C clients on loopback each sending print requests
// and waiting for each reply, against the harness and the reference in turn
// (--rounds slices each). Prints requests per second and the 50th and 99th percentile
// latency of each, and the ratio harness/reference. A baseline, an earlier
// build of the harness, is measured in the same slices, so that before and
// after come from one run. Afterwards checks in every database that each
// request answered OK is stored exactly once.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
};

Server Start(const QString& program, const QStringList& args) {
    Server s;
    s.process = std::make_unique<QProcess>();
    s.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.process->start(program, args);
    if (!s.process->waitForStarted(10000) || !s.process->waitForReadyRead(30000)) {
        std::fprintf(stderr, "kevra_load: %s did not start\n", qPrintable(program));
        std::exit(1);
    }
    const QString line = QString::fromLatin1(s.process->readLine()).trimmed();
    if (!line.startsWith(QStringLiteral("listening "))) {
        std::fprintf(stderr, "kevra_load: %s said \"%s\"\n", qPrintable(program), qPrintable(line));
        std::exit(1);
    }
    s.port = quint16(line.section(QLatin1Char(' '), 1).toUInt());
    return s;
}

void Stop(Server& s) {
    s.process->terminate();
    if (!s.process->waitForFinished(30000)) s.process->kill();
}

// What the runs against one server at one client count measured.
struct Sample {
    std::vector<double> latencies;  // ms
    long answered = 0;              // OK replies
    double elapsed = 0;             // s
    long errors = 0;

    double rps() const { return elapsed > 0 ? answered / elapsed : 0; }
    double percentile(double p) {
        if (latencies.empty()) return 0;
        std::sort(latencies.begin(), latencies.end());
        return latencies[std::min(latencies.size() - 1, size_t(p * double(latencies.size())))];
    }
};

// One client's loop; the names of the requests answered OK go to ok.
void Client(quint16 port, int client, const std::string& run, Clock::time_point end, std::vector<double>& latencies,
            std::vector<std::string>& ok, std::atomic<long>& errors) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ++errors;
        close(fd);
        return;
    }
    char buffer[4096];
    for (long n = 0; Clock::now() < end; ++n) {
        const std::string name = run + "-" + std::to_string(client) + "-" + std::to_string(n);
        const std::string request = "KEVRA\t1.00\tP\t1\t1\t1\tWS" + std::to_string(client) + "\t0\t\t\tload\t" + name +
                                    "\t\r\n";
        const auto t0 = Clock::now();
        if (write(fd, request.data(), request.size()) != ssize_t(request.size())) {
            ++errors;
            break;
        }
        std::string reply;
        // Plain OK ends with its TAB; every other reply ends with a four-digit code.
        while (reply != "KEVRA\tOK\t" &&
               !(reply.size() > 10 && std::isdigit(static_cast<unsigned char>(reply.back())) &&
                 reply.find("\r") != std::string::npos)) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            reply.append(buffer, size_t(got));
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (reply == "KEVRA\tOK\t") ok.push_back(name);
        else {
            ++errors;
            if (reply.empty()) break;
        }
    }
    close(fd);
}

void Run(quint16 port, int clients, const std::string& run, double seconds, Sample& sample,
         std::vector<std::string>& ok) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<std::vector<std::string>> names(static_cast<size_t>(clients));
    std::atomic<long> errors{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(Client, port, c, run, end, std::ref(latencies[size_t(c)]), std::ref(names[size_t(c)]),
                             std::ref(errors));
    for (std::thread& t : threads) t.join();
    sample.elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& l : latencies) sample.latencies.insert(sample.latencies.end(), l.begin(), l.end());
    for (auto& n : names) {
        ok.insert(ok.end(), n.begin(), n.end());
        sample.answered += long(n.size());
    }
    sample.errors += errors;
}

// Every OK name must be in the Job texts exactly once (field 12 holds it).
bool ExactlyOnce(const QString& file, const std::vector<std::string>& ok, const char* who) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Job FROM tbJob", -1, &st, nullptr);
    std::map<std::string, int> stored;
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string job(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        size_t from = 0;
        for (int f = 1; f < 12 && from != std::string::npos; ++f) from = job.find('\t', from) + 1;
        const size_t to = job.find('\t', from);
        ++stored[job.substr(from, to - from)];
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    long missing = 0, twice = 0;
    for (const std::string& name : ok) {
        const auto it = stored.find(name);
        if (it == stored.end()) ++missing;
        else if (it->second > 1) ++twice;
    }
    std::printf("%s: %zu answered OK, %ld stored rows, %ld missing, %ld stored more than once\n", who, ok.size(), rows,
                missing, twice);
    return missing == 0 && twice == 0;
}

// One server under measurement: its process, its database file, and what
// the runs against it gave.
struct Measured {
    std::string name;
    Server server;
    QString database;
    std::vector<std::string> ok;
};

// A program folder made by the database tool, with the one printer the load
// generator's requests name.
bool MakeProgramFolder(const QString& bin, const QString& program, const QString& settings) {
    if (QProcess::execute(bin + QStringLiteral("/kevradb"),
                          {QStringLiteral("create"), program, QStringLiteral("--settings-root"), settings}) != 0)
        return false;
    sqlite3* db = nullptr;
    sqlite3_open((program + QStringLiteral("/kevra.mdb")).toUtf8().constData(), &db);
    sqlite3_exec(db, "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed) VALUES (1, 'Last', 1, 2)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The headless server keeps every job queued, and a run stores more than
    // the queue's default bound: the bound goes out of the way here.
    QFile machine(settings + QStringLiteral("/machine.ini"));
    if (!machine.open(QIODevice::Append)) return false;
    machine.write("\n[SOFTWARE\\Dralo\\Kevra\\QelServer]\ndwMaxQueuedJobs=dword:7fffffff\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 6;
    int rounds = 3;
    QString folderArg, baseline;
    QList<int> counts{1, 8, 32};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--folder")) folderArg = args[i + 1];
        else if (args[i] == QLatin1String("--baseline")) baseline = args[i + 1];
        else if (args[i] == QLatin1String("--clients")) {
            counts.clear();
            for (const QString& c : args[i + 1].split(QLatin1Char(','))) counts << c.toInt();
        }
    }
    QTemporaryDir temp(folderArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/kevra-bench-XXXXXX")
                                           : folderArg + QStringLiteral("/kevra-bench-XXXXXX"));
    const QDir work(temp.path());
    const QString bin = QCoreApplication::applicationDirPath();

    // The harness, an earlier build of it when one is given (each in a
    // program folder of its own), and the reference server.
    std::vector<Measured> servers;
    auto startHarness = [&](const std::string& name, const QString& program) {
        const QString folder = work.filePath(QString::fromStdString(name));
        const QString settings = folder + QStringLiteral("-settings");
        if (!MakeProgramFolder(bin, folder, settings)) std::exit(1);
        servers.push_back(Measured{name,
                                   Start(program, {folder, QStringLiteral("--settings-root"), settings,
                                                   QStringLiteral("--port"), QStringLiteral("0")}),
                                   folder + QStringLiteral("/kevra.mdb"),
                                   {}});
    };
    startHarness("harness", bin + QStringLiteral("/kevra_harness"));
    if (!baseline.isEmpty()) startHarness("baseline", baseline);
    const QString referenceDb = work.filePath(QStringLiteral("reference.db"));
    servers.push_back(Measured{"reference", Start(bin + QStringLiteral("/kevra_reference"), {referenceDb}), referenceDb, {}});

    std::printf("work folder %s, %.1f s per server and client count in %d rounds\n", qPrintable(work.path()), seconds,
                rounds);
    if (!baseline.isEmpty()) std::printf("baseline: %s\n", qPrintable(baseline));
    std::printf("%4s", "C");
    for (const Measured& m : servers) std::printf("  %10.10s r/s %7s %7s", m.name.c_str(), "p50 ms", "p99 ms");
    std::printf("  %6s\n", "ratio");
    long errors = 0;
    for (int c : counts) {
        // The servers take turns in short slices, so that a change in the
        // machine's load (the disk above all) falls on all alike.
        std::vector<Sample> samples(servers.size());
        for (int round = 0; round < rounds; ++round) {
            const std::string run = std::to_string(c).append("-").append(std::to_string(round));
            for (size_t i = 0; i < servers.size(); ++i)
                Run(servers[i].server.port, c, servers[i].name.substr(0, 1).append(run), seconds / rounds,
                    samples[i], servers[i].ok);
        }
        std::printf("%4d", c);
        for (Sample& sample : samples) {
            errors += sample.errors;
            std::printf("  %14.1f %7.2f %7.2f", sample.rps(), sample.percentile(0.5), sample.percentile(0.99));
        }
        // The harness against the reference server, the last of them.
        const double reference = samples.back().rps();
        std::printf("  %6.2f\n", reference > 0 ? samples.front().rps() / reference : 0.0);
        std::fflush(stdout);
    }
    for (Measured& m : servers) Stop(m.server);
    std::printf("replies other than OK: %ld\n", errors);
    bool once = true;
    for (const Measured& m : servers) once = ExactlyOnce(m.database, m.ok, m.name.c_str()) && once;
    std::printf(once ? "exactly once: yes\n" : "exactly once: NO\n");
    return once && errors == 0 ? 0 : 1;
}
