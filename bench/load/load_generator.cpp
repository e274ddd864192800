// kevra_load: measures the server against the reference server.
//
//   kevra_load [--seconds <n per server and count>] [--rounds <n>] [--folder <work folder>]
//              [--clients 1,8,32] [--queue 100,100000] [--baseline <an earlier kevra_harness>]
//
// For each standing queue Q and client count C: makes a program folder for
// each server with the database tool (one printer, Q jobs already queued),
// starts the headless harness, QelServer with its window (offscreen, silent,
// when it is in the folder of this program) and the reference server, and
// keeps C clients on loopback each sending print requests and waiting for
// each reply, against each server in turn (--rounds slices each). Prints
// requests per second and the 50th and 99th percentile latency of each, the
// ratio harness/reference and window/harness, and how long the window took
// to listen and to answer with its memory then. A baseline, an earlier
// build (its kevra_harness, and the QelServer beside it), is measured in the
// same slices, so that before and after come from one run. Afterwards checks
// in every database that each request answered OK is stored exactly once.
//
// The window's printer is a simulated one whose print never ends within the
// run: the first queued job is in hand and the others stay queued, as the
// harness's printers leave every job queued.
#include "window_program.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

using namespace bench;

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
    const int fd = Connect(port);
    if (fd < 0) {
        ++errors;
        return;
    }
    for (long n = 0; Clock::now() < end; ++n) {
        const std::string name = run + "-" + std::to_string(client) + "-" + std::to_string(n);
        const auto t0 = Clock::now();
        const std::string reply = Exchange(fd, PrintRequest(1, client, name));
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
    if (missing > 0 || twice > 0)
        std::printf("%s: %zu answered OK, %ld stored rows, %ld missing, %ld stored more than once\n", who, ok.size(),
                    rows, missing, twice);
    return missing == 0 && twice == 0;
}

enum class Kind { Harness, Window, Reference };

// A server program to measure.
struct Contender {
    std::string name;
    Kind kind;
    QString program;
};

// One running server: its process (for the window, the program with its
// start), its database file, and what the runs against it gave.
struct Measured {
    const Contender* contender = nullptr;
    Server server;
    WindowProgram window;
    QString database;
    std::vector<std::string> ok;
};

bool StartServer(const QString& bin, const Contender& c, const QDir& work, Simulator& sim, int& printer, long queued,
                 Measured& m) {
    m.contender = &c;
    const QString folder = work.filePath(QString::fromStdString(c.name));
    switch (c.kind) {
    case Kind::Harness: {
        const QString settings = folder + QStringLiteral("-settings");
        if (!MakeProgramFolder(bin, folder, {QStringLiteral("--settings-root"), settings},
                               QProcessEnvironment::systemEnvironment(), queued))
            return false;
        m.server = Start(c.program, {folder, QStringLiteral("--settings-root"), settings, QStringLiteral("--port"),
                                     QStringLiteral("0")});
        m.database = folder + QStringLiteral("/kevra.mdb");
        return true;
    }
    case Kind::Window:
        // The window's printer is a simulated one whose print never ends
        // within the run: the first queued job is in hand, the others stay.
        if (!m.window.Start(bin, c.program, folder, {sim.ports()[size_t(printer++)]}, queued)) return false;
        m.server.port = m.window.port;
        m.database = m.window.database;
        return true;
    case Kind::Reference:
        m.database = folder + QStringLiteral(".db");
        m.server = Start(c.program, {m.database});
        return true;
    }
    return false;
}

const Measured* Find(const std::vector<Measured>& ms, Kind kind, bool baseline) {
    for (const Measured& m : ms)
        if (m.contender->kind == kind && (m.contender->name.rfind("baseline", 0) == 0) == baseline) return &m;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 6;
    int rounds = 3;
    QString folderArg, baseline;
    QList<int> counts{1, 8, 32};
    QList<long> queues{100, 100000};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--folder")) folderArg = args[i + 1];
        else if (args[i] == QLatin1String("--baseline")) baseline = args[i + 1];
        else if (args[i] == QLatin1String("--clients")) {
            counts.clear();
            for (const QString& c : args[i + 1].split(QLatin1Char(','))) counts << c.toInt();
        } else if (args[i] == QLatin1String("--queue")) {
            queues.clear();
            for (const QString& q : args[i + 1].split(QLatin1Char(','))) queues << q.toLong();
        }
    }
    const QString bin = QCoreApplication::applicationDirPath();

    // The harness and the window, the earlier builds of both when given, and
    // the reference server last.
    std::vector<Contender> contenders;
    contenders.push_back({"harness", Kind::Harness, bin + QStringLiteral("/kevra_harness")});
    const bool window = QFileInfo::exists(bin + QStringLiteral("/QelServer"));
    if (window) contenders.push_back({"window", Kind::Window, bin + QStringLiteral("/QelServer")});
    if (!baseline.isEmpty()) {
        contenders.push_back({"baseline", Kind::Harness, baseline});
        const QString earlierWindow = QFileInfo(baseline).absolutePath() + QStringLiteral("/QelServer");
        if (window && QFileInfo::exists(earlierWindow))
            contenders.push_back({"baseline-window", Kind::Window, earlierWindow});
    }
    contenders.push_back({"reference", Kind::Reference, bin + QStringLiteral("/kevra_reference")});

    std::printf("%.1f s per server and client count in %d rounds; QelServer %s\n", seconds, rounds,
                window ? "with its window, offscreen" : "not built");
    if (!baseline.isEmpty()) std::printf("baseline: %s\n", qPrintable(baseline));
    long errors = 0;
    bool once = true;
    for (long queued : queues) {
        std::printf("\nstanding queue: %ld jobs\n%4s", queued, "C");
        for (const Contender& c : contenders) std::printf("  %15.15s r/s %6s %6s", c.name.c_str(), "p50 ms", "p99 ms");
        std::printf("  %8s %8s\n", "h/ref", "win/h");
        std::vector<std::string> starts;
        for (int c : counts) {
            // Every server starts afresh for each count from the same queue,
            // and the window's print in hand stays in hand for the whole run.
            QTemporaryDir temp(folderArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/kevra-bench-XXXXXX")
                                                   : folderArg + QStringLiteral("/kevra-bench-XXXXXX"));
            const QDir work(temp.path());
            Simulator sim;
            if (window && !(sim.Start(bin, work.filePath(QStringLiteral("labels")), 2) && sim.PrintDelay(600000))) {
                std::fprintf(stderr, "kevra_load: the printer simulator did not start\n");
                return 1;
            }
            std::vector<Measured> servers(contenders.size());
            int printer = 0;
            for (size_t i = 0; i < contenders.size(); ++i)
                if (!StartServer(bin, contenders[i], work, sim, printer, queued, servers[i])) {
                    std::fprintf(stderr, "kevra_load: %s did not start\n", contenders[i].name.c_str());
                    return 1;
                }
            for (const Measured& m : servers)
                if (m.contender->kind == Kind::Window) {
                    char line[200];
                    std::snprintf(line, sizeof line, "  %s: listening after %.2f s, answering after %.2f s, %ld MB resident",
                                  m.contender->name.c_str(), m.window.listeningS, m.window.answeringS,
                                  m.window.residentKb / 1024);
                    starts.push_back(line);
                }
            // The servers take turns in short slices, so that a change in the
            // machine's load (the disk above all) falls on all alike.
            std::vector<Sample> samples(servers.size());
            for (int round = 0; round < rounds; ++round) {
                const std::string run = std::to_string(c).append("-").append(std::to_string(round));
                for (size_t i = 0; i < servers.size(); ++i)
                    Run(servers[i].server.port, c, servers[i].contender->name.substr(0, 1).append(run),
                        seconds / rounds, samples[i], servers[i].ok);
            }
            std::printf("%4d", c);
            for (Sample& sample : samples) {
                errors += sample.errors;
                std::printf("  %19.1f %6.2f %6.2f", sample.rps(), sample.percentile(0.5), sample.percentile(0.99));
            }
            auto rate = [&](Kind kind, bool early) {
                for (size_t i = 0; i < servers.size(); ++i)
                    if (&servers[i] == Find(servers, kind, early)) return samples[i].rps();
                return 0.0;
            };
            const double reference = samples.back().rps(), harness = rate(Kind::Harness, false);
            std::printf("  %8.2f", reference > 0 ? harness / reference : 0.0);
            if (window) std::printf(" %8.2f", harness > 0 ? rate(Kind::Window, false) / harness : 0.0);
            if (window && !baseline.isEmpty()) {
                const double before = rate(Kind::Harness, true);
                std::printf("  (baseline win/h %.2f)", before > 0 ? rate(Kind::Window, true) / before : 0.0);
            }
            std::printf("\n");
            std::fflush(stdout);
            for (Measured& m : servers) {
                if (m.contender->kind == Kind::Window) m.window.Stop();
                else Stop(m.server);
            }
            for (const Measured& m : servers)
                once = ExactlyOnce(m.database, m.ok, m.contender->name.c_str()) && once;
        }
        for (const std::string& s : starts) std::printf("%s\n", s.c_str());
    }
    std::printf("replies other than OK: %ld\n", errors);
    std::printf(once ? "exactly once: yes\n" : "exactly once: NO\n");
    return once && errors == 0 ? 0 : 1;
}
