// kevra_print_bench: labels out of QelServer with its window, as fast as
// its printers take them?
//
//   kevra_print_bench [--seconds <n per case>] [--baseline <an earlier QelServer>] [--folder <work folder>]
//
// For 1 and 5 simulated printers that need 0 and 300 ms a label, with each
// printer's queue full, measures the labels each printer prints a second
// while nothing else happens (idle) and while 32 clients send print
// requests as fast as they are answered (flood). Then the time from a lone
// request to its label, with an empty queue and a printer that prints at
// once, over a number of requests sent at random moments. A baseline, an
// earlier build of the program (with the vendor library beside it), is
// measured case by case in the same run.
#include "window_program.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <random>

namespace {

using namespace bench;

struct Contender {
    std::string name;
    QString program;
    // The printer simulator that speaks the same protocol as its vendor
    // library: the one built beside it.
    QString simulatorFolder;
};

// Clients that send print requests over the printers in turn until told to stop.
class Flood {
public:
    Flood(quint16 port, int clients, int printers) {
        for (int c = 0; c < clients; ++c)
            threads_.emplace_back([this, port, c, printers] {
                const int fd = Connect(port);
                for (long n = 0; fd >= 0 && !stop_; ++n) {
                    const std::string name = "flood-" + std::to_string(c) + "-" + std::to_string(n);
                    if (Exchange(fd, PrintRequest(int(1 + (c + n) % printers), c, name)).empty()) break;
                    ++answered_;
                }
                if (fd >= 0) close(fd);
            });
    }
    long answered() const { return answered_; }
    ~Flood() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::vector<std::thread> threads_;
};

struct Rate {
    double minimum = 0, mean = 0, requests = 0;
    bool ok = false;
};

// Labels a second of each printer over `seconds`, with every queue full.
Rate MeasureRate(const QString& bin, const Contender& c, const QDir& work, int printers, int delayMs, bool flood,
                 double seconds) {
    Rate rate;
    Simulator sim;
    const QString base = work.filePath(QString::fromStdString(c.name));
    if (!sim.Start(c.simulatorFolder, base + QStringLiteral("-labels"), printers) || !sim.PrintDelay(delayMs)) return rate;
    // Enough for the whole run and then some, whatever the printer's speed.
    const long perPrinter = delayMs > 0 ? long(seconds * 1000 / delayMs * 2) + 20 : 20000;
    WindowProgram window;
    if (!window.Start(bin, c.program, base, sim.ports(), perPrinter * printers)) return rate;
    // Measured once every printer has begun.
    const auto t0 = Clock::now();
    auto allStarted = [&] {
        for (int p = 1; p <= printers; ++p)
            if (sim.Labels(p) == 0) return false;
        return true;
    };
    while (!allStarted() && SecondsSince(t0) < 20) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::unique_ptr<Flood> clients;
    if (flood) clients = std::make_unique<Flood>(window.port, 32, printers);
    // Each printer's rate is taken between the first and the last label that
    // came out in the window: counting labels over a fixed time would round
    // 3.2 labels a second to 19 or 20 in six seconds.
    struct Seen {
        long first = -1, last = -1;
        Clock::time_point firstAt, lastAt;
    };
    std::vector<Seen> seen(size_t(printers) + 1);
    std::vector<long> before(size_t(printers) + 1);
    for (int p = 1; p <= printers; ++p) before[size_t(p)] = sim.Labels(p);
    const auto start = Clock::now();
    while (SecondsSince(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int p = 1; p <= printers; ++p) {
            const long n = sim.Labels(p);
            Seen& s = seen[size_t(p)];
            if (n == before[size_t(p)] || n == s.last) continue;
            if (s.first < 0) s.first = n, s.firstAt = Clock::now();
            s.last = n, s.lastAt = Clock::now();
        }
    }
    rate.minimum = 1e9;
    for (int p = 1; p <= printers; ++p) {
        const Seen& s = seen[size_t(p)];
        const double span = std::chrono::duration<double>(s.lastAt - s.firstAt).count();
        const double r = s.last > s.first && span > 0 ? double(s.last - s.first) / span : 0;
        rate.minimum = std::min(rate.minimum, r);
        rate.mean += r / printers;
    }
    if (clients) rate.requests = double(clients->answered()) / SecondsSince(start);
    clients.reset();
    window.Stop();
    rate.ok = true;
    return rate;
}

struct Lone {
    std::vector<double> toOk, okToLabel;  // ms
};

// Requests sent one at a time at random moments, each waited for until its
// label is out.
bool MeasureLone(const QString& bin, const Contender& c, const QDir& work, int requests, Lone& lone) {
    Simulator sim;
    const QString base = work.filePath(QString::fromStdString(c.name) + "-lone");
    const QString labels = base + QStringLiteral("-labels");
    if (!sim.Start(c.simulatorFolder, labels, 1)) return false;
    WindowProgram window;
    if (!window.Start(bin, c.program, base, sim.ports(), 0)) return false;
    std::mt19937 rng(5);
    // The first print also sends the template; it is not a lone request's usual road.
    for (int n = 0; n <= requests; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 400));
        // The ZPL simulator writes .zpl files, the earlier one .label files.
        const QString stem = QDir(labels).filePath(QStringLiteral("N1-%1").arg(n + 1, 4, 10, QLatin1Char('0')));
        auto out = [&] {
            return QFileInfo::exists(stem + QStringLiteral(".zpl")) || QFileInfo::exists(stem + QStringLiteral(".label"));
        };
        const auto t0 = Clock::now();
        if (Ask(window.port, PrintRequest(1, 0, "lone-" + std::to_string(n))) != "KEVRA\tOK\t") return false;
        const double ok = SecondsSince(t0) * 1000;
        while (!out() && SecondsSince(t0) < 10)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!out()) return false;
        if (n == 0) continue;
        lone.toOk.push_back(ok);
        lone.okToLabel.push_back(SecondsSince(t0) * 1000 - ok);
    }
    window.Stop();
    return true;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 6;
    QString baseline, folderArg;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--baseline")) baseline = args[i + 1];
        else if (args[i] == QLatin1String("--folder")) folderArg = args[i + 1];
    }
    const QString bin = QCoreApplication::applicationDirPath();
    std::vector<Contender> contenders{{"window", bin + QStringLiteral("/QelServer"), bin}};
    if (!baseline.isEmpty()) contenders.push_back({"baseline", baseline, QFileInfo(baseline).absolutePath()});

    std::printf("QelServer with its window, offscreen; %.1f s a case%s%s\n", seconds,
                baseline.isEmpty() ? "" : "; baseline ", qPrintable(baseline));
    std::printf("%8s %8s %6s", "printers", "ms/label", "load");
    for (const Contender& c : contenders)
        std::printf("  %10.10s labels/s/printer (min) %6s", c.name.c_str(), "req/s");
    std::printf("  %s\n", "printer's own limit");
    bool ok = true;
    for (int printers : {1, 5})
        for (int delay : {0, 300})
            for (bool flood : {false, true}) {
                std::printf("%8d %8d %6s", printers, delay, flood ? "flood" : "idle");
                for (const Contender& c : contenders) {
                    QTemporaryDir temp(folderArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/kevra-print-XXXXXX")
                                                           : folderArg + QStringLiteral("/kevra-print-XXXXXX"));
                    const Rate r = MeasureRate(bin, c, QDir(temp.path()), printers, delay, flood, seconds);
                    // A baseline whose simulator has no print delay has no figure
                    // at 300 ms; that is no failure of this build.
                    if (r.ok) std::printf("  %27.2f (%6.2f) %6.0f", r.mean, r.minimum, r.requests);
                    else std::printf("  %27s %8s %6s", "n/a", "", "");
                    ok = ok && (r.ok || &c != &contenders.front());
                }
                if (delay > 0) std::printf("  %.2f", 1000.0 / delay);
                std::printf("\n");
                std::fflush(stdout);
            }
    constexpr int kLone = 20;
    std::printf("\nlone request, empty queue, printer at 0 ms a label (%d requests):\n", kLone);
    for (const Contender& c : contenders) {
        QTemporaryDir temp(folderArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/kevra-print-XXXXXX")
                                               : folderArg + QStringLiteral("/kevra-print-XXXXXX"));
        Lone lone;
        const bool measured = MeasureLone(bin, c, QDir(temp.path()), kLone, lone);
        ok = ok && (measured || &c != &contenders.front());
        std::printf("  %-10s request to OK mean %.2f ms; OK to label mean %.1f ms, max %.1f ms%s\n", c.name.c_str(),
                    Mean(lone.toOk), Mean(lone.okToLabel), Max(lone.okToLabel), measured ? "" : " (FAILED)");
    }
    return ok ? 0 : 1;
}
