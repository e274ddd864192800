#pragma once
// What the benches of the real program share: QelServer with its window
// (offscreen, silent) in a program folder of its own, printers played by the
// printer simulator, and a queue already standing in its database.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A loopback port that was free a moment ago.
inline quint16 FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

// A reply has no end mark of its own: plain OK ends with its TAB, every
// other reply with a four-digit code.
inline bool ReplyComplete(const std::string& reply) {
    return reply == "KEVRA\tOK\t" || (reply.size() > 10 && std::isdigit(static_cast<unsigned char>(reply.back())));
}

// A connected loopback client with a receive timeout; -1 when refused.
inline int Connect(quint16 port, int timeoutS = 10) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    timeval timeout{timeoutS, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One request and its whole reply on a connection; empty when it broke.
inline std::string Exchange(int fd, const std::string& request) {
    std::string reply;
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) return reply;
    char buffer[512];
    while (!ReplyComplete(reply)) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return {};
        reply.append(buffer, size_t(got));
    }
    return reply;
}

// One request and its reply on a new connection.
inline std::string Ask(quint16 port, const std::string& request) {
    const int fd = Connect(port, 5);
    if (fd < 0) return {};
    std::string reply = Exchange(fd, request);
    close(fd);
    return reply;
}

// A print request as the clients send it.
inline std::string PrintRequest(int printer, int client, const std::string& name) {
    return "KEVRA\t1.00\tP\t" + std::to_string(printer) + "\t1\t1\tWS" + std::to_string(client) +
           "\t0\t\t\tload\t" + name + "\t\r\n";
}

inline long ResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs statements on a database file; false when one failed.
inline bool Sql(const QString& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// `jobs` jobs already in tbJob, as clients would have sent them, taking
// turns over printers 1 to `printers`.
inline bool Queue(const QString& file, long jobs, int printers = 1) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
    bool ok = st != nullptr;
    for (long i = 1; ok && i <= jobs; ++i) {
        const int printer = int(1 + (i - 1) % printers);
        const std::string text = PrintRequest(printer, int(i % 32), "queued-" + std::to_string(i));
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int(st, 2, printer);
        sqlite3_bind_text(st, 3, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

// The printer simulator with network printers N1, N2, ...
class Simulator {
public:
    bool Start(const QString& bin, const QString& output, int printers) {
        QStringList args{QStringLiteral("--output"), output};
        for (int i = 1; i <= printers; ++i) args << QStringLiteral("--printer") << QStringLiteral("N%1").arg(i);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(bin + QStringLiteral("/printer_sim"), args);
        if (!process_.waitForStarted(5000)) return false;
        for (;;) {
            const QString line = ReadLine();
            if (line.isNull()) return false;
            if (line == QLatin1String("ready")) return true;
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() >= 4 && words[0] == QLatin1String("printer"))
                ports_.push_back(quint16(words[3].section(QLatin1Char(':'), 1).toUInt()));
        }
    }
    // One control command; its reply without "ok", or a null text when it failed.
    QString Command(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        const QString reply = ReadLine();
        if (!reply.startsWith(QLatin1String("ok"))) return {};
        return reply.size() > 3 ? reply.mid(3) : QStringLiteral("");
    }
    bool PrintDelay(int ms) {
        // An earlier simulator without the command prints at once anyway.
        if (ms == 0) return true;
        for (size_t i = 1; i <= ports_.size(); ++i)
            if (Command(QStringLiteral("printdelay N%1 %2").arg(i).arg(ms)).isNull()) return false;
        return true;
    }
    long Labels(int printer) { return Command(QStringLiteral("get N%1 labels").arg(printer)).toLong(); }
    const std::vector<quint16>& ports() const { return ports_; }
    ~Simulator() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
    }

private:
    QString ReadLine() {
        if (!process_.canReadLine() && !process_.waitForReadyRead(5000)) return {};
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QProcess process_;
    std::vector<quint16> ports_;
};

// A program folder made by the database tool, with printer 1 the load
// generator's requests name and the standing queue.
inline bool MakeProgramFolder(const QString& bin, const QString& program, const QStringList& settingsArgs,
                              const QProcessEnvironment& env, long queued, int printers = 1) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(bin + QStringLiteral("/kevradb"),
               QStringList{QStringLiteral("create"), program, QStringLiteral("--iterations"), QStringLiteral("1000")} +
                   settingsArgs);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return false;
    // The headless server keeps every job queued, and a run stores more than
    // the queue's default bound: the bound goes out of the way here.
    const qsizetype root = settingsArgs.indexOf(QStringLiteral("--settings-root"));
    const QString machine = root >= 0 && root + 1 < settingsArgs.size()
                                ? settingsArgs[root + 1] + QStringLiteral("/machine.ini")
                                : env.value(QStringLiteral("XDG_CONFIG_DIRS")).section(QLatin1Char(':'), 0, 0) +
                                      QStringLiteral("/Dralo/Kevra.ini");
    QFile machineFile(machine);
    if (!machineFile.open(QIODevice::Append) ||
        machineFile.write("\n[SOFTWARE\\Dralo\\Kevra\\QelServer]\ndwMaxQueuedJobs=dword:7fffffff\n") < 0)
        return false;
    machineFile.close();
    const QString db = program + QStringLiteral("/kevra.mdb");
    std::string printerRows;
    for (int i = 1; i <= printers; ++i)
        printerRows += "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed) VALUES (" + std::to_string(i) +
                       ", 'Last " + std::to_string(i) + "', 1, 2);";
    return Sql(db, printerRows) && Queue(db, queued, printers);
}

// QelServer with its window, as the operator runs it.
struct WindowProgram {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    QString database;
    double listeningS = 0, answeringS = 0;
    long residentKb = 0;

    // Makes the program folder base/program from the QelServer at `server`
    // (with the vendor library beside it), with settings and a runtime folder
    // of its own, silent, the service started at once, printers 1 to n on the
    // simulator's printers at `printerPorts`, and `queued` jobs; starts it and
    // waits until it answers with the service running.
    bool Start(const QString& bin, const QString& server, const QString& base, const std::vector<quint16>& printerPorts,
               long queued) {
        const QString program = base + QStringLiteral("/program");
        QDir().mkpath(base + QStringLiteral("/run"));
        QFile::setPermissions(base + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), base + QStringLiteral("/machine"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/user"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!MakeProgramFolder(bin, program, {}, env, queued, int(printerPorts.size()))) return false;
        const QString from = QFileInfo(server).absolutePath();
        for (const QString& file : {QStringLiteral("QelServer"), QStringLiteral("libcomapi32.so")})
            if (!QFile::copy(from + QLatin1Char('/') + file, program + QLatin1Char('/') + file)) return false;
        QFile ini(program + QStringLiteral("/comapi32.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("timeout_ms = 60000\n") < 0) return false;
        ini.close();
        QDir().mkpath(base + QStringLiteral("/user/Dralo"));
        QFile user(base + QStringLiteral("/user/Dralo/Kevra.ini"));
        if (!user.open(QIODevice::WriteOnly)) return false;
        user.write("[SOFTWARE]\nDralo\\Kevra\\QelServer\\dwSilentMode=dword:00000001\n");
        user.close();
        port = FreePort();
        database = program + QStringLiteral("/kevra.mdb");
        std::string setup = "UPDATE tbServer SET Port = " + std::to_string(port) + ", AutoStartService = 1;";
        for (size_t i = 0; i < printerPorts.size(); ++i)
            setup += "UPDATE tbPrinter SET Connection2 = '127.0.0.1#" + std::to_string(printerPorts[i]) +
                     "' WHERE Id = " + std::to_string(i + 1) + ";";
        if (!Sql(database, setup)) return false;
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // The platform's complaints about an offscreen tray are not the bench's business.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        const auto t0 = Clock::now();
        process->start(program + QStringLiteral("/QelServer"), QStringList{});
        if (!process->waitForStarted(10000)) return false;
        // Listening once a connection is taken; answering once the service runs
        // (a printer that is not in use gets 1002, a stopped service 1001).
        std::string reply;
        while (SecondsSince(t0) < 60 && process->state() == QProcess::Running) {
            reply = Ask(port, PrintRequest(9, 0, "probe"));
            if (!reply.empty() && listeningS == 0) listeningS = SecondsSince(t0);
            if (reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "1002") == 0) {
                answeringS = SecondsSince(t0);
                residentKb = ResidentKb(process->processId());
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.empty() ? 5 : 20));
        }
        std::fprintf(stderr, "%s did not answer (\"%s\")\n", qPrintable(server), reply.c_str());
        return false;
    }
    void Stop() {
        if (!process || process->state() == QProcess::NotRunning) return;
        process->terminate();
        if (!process->waitForFinished(30000)) process->kill();
    }
};

}  // namespace bench
