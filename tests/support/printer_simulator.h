#pragma once
// Test helpers for the real vendor library against the printer simulator:
// the simulator as a child process with its control channel, and a private
// copy of the library with its own comapi32.ini.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include "platform/comapi/comapi_loader.h"

// The folder of printer_sim and the vendor library: KEVRA_BIN_DIR, as the
// test runs set it, or else the folder of the running program (a bench run
// by hand from the build's bin folder).
inline QString KevraBinDir() {
    const char* dir = std::getenv("KEVRA_BIN_DIR");
    if (dir) return QString::fromLocal8Bit(dir);
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

struct SimulatedPrinterInfo {
    QString name;
    QString address;  // "127.0.0.1"
    quint16 port = 0;
    QString ptyPath;  // serial printers only
    int baud = 0;

    // The NETBOX port text of this printer ("NETBOX:127.0.0.1#40517").
    QString Netbox() const { return QStringLiteral("NETBOX:%1#%2").arg(address).arg(port); }
};

// The simulator is started with posix_spawn, not QProcess: Qt starts a child
// in a way that leaves the thread sanitizer blind to later synchronisation in
// this process, so that every test after the first simulator would see races
// that are none.
class PrinterSimulator {
public:
    PrinterSimulator() = default;
    PrinterSimulator(const PrinterSimulator&) = delete;
    PrinterSimulator& operator=(const PrinterSimulator&) = delete;
    ~PrinterSimulator() {
        if (toChild_ >= 0) ::close(toChild_);  // the simulator ends at the end of its input
        if (fromChild_ >= 0) ::close(fromChild_);
        if (pid_ <= 0) return;
        QDeadlineTimer deadline(3000);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(10000);
        }
    }

    // specs: "<name>[,baud=<rate>]" each; labels go to outputFolder.
    bool Start(const QStringList& specs, const QString& outputFolder, QString* error) {
        QStringList arguments{KevraBinDir() + QStringLiteral("/printer_sim"), QStringLiteral("--output"),
                              outputFolder};
        for (const QString& spec : specs) arguments << QStringLiteral("--printer") << spec;
        if (!Spawn(arguments)) {
            *error = QStringLiteral("the simulator could not be started: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        for (;;) {
            const QString line = ReadLine(5000);
            if (line.isNull()) {
                *error = QStringLiteral("the simulator did not start");
                return false;
            }
            if (line == QLatin1String("ready")) return true;
            // printer <name> tcp <ip>:<port>[ pty <path> baud <rate>]
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() < 4 || words[0] != QLatin1String("printer")) continue;
            SimulatedPrinterInfo info;
            info.name = words[1];
            info.address = words[3].section(QLatin1Char(':'), 0, 0);
            info.port = static_cast<quint16>(words[3].section(QLatin1Char(':'), 1).toUInt());
            if (words.size() >= 8) {
                info.ptyPath = words[5];
                info.baud = words[7].toInt();
            }
            printers_[info.name] = info;
        }
    }

    SimulatedPrinterInfo printer(const QString& name) const { return printers_.value(name); }

    // One control command; returns its reply line, or a null text on a timeout.
    QString Command(const QString& line) {
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        qsizetype sent = 0;
        while (toChild_ >= 0 && sent < bytes.size()) {
            const ssize_t n = ::write(toChild_, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            sent += n;
        }
        return ReadLine(5000);
    }
    // The value of "get <printer> <item>": the reply without its "ok ".
    QString Get(const QString& printer, const QString& item) {
        const QString reply = Command(QStringLiteral("get %1 %2").arg(printer, item));
        return reply.startsWith(QLatin1String("ok")) ? reply.mid(3) : QStringLiteral("<") + reply + QLatin1Char('>');
    }

private:
    bool Spawn(const QStringList& arguments) {
        // A simulator that has gone must fail a command, not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        std::vector<QByteArray> texts;
        for (const QString& a : arguments) texts.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& t : texts) argv.push_back(t.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (failed != 0) {
            pid_ = 0;
            errno = failed;
            return false;
        }
        return true;
    }

    QString ReadLine(int ms) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = buffer_.left(end);
                buffer_.remove(0, end + 1);
                return QString::fromUtf8(line).trimmed();
            }
            if (fromChild_ < 0 || deadline.hasExpired()) return {};
            pollfd ready{fromChild_, POLLIN, 0};
            const int n = ::poll(&ready, 1, int(std::max<qint64>(1, deadline.remainingTime())));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return {};  // the simulator has gone
            buffer_.append(chunk, got);
        }
    }

    pid_t pid_ = 0;
    int toChild_ = -1;
    int fromChild_ = -1;
    QByteArray buffer_;
    QMap<QString, SimulatedPrinterInfo> printers_;
};

// Puts a copy of the built library into folder, beside its own comapi32.ini,
// so that a test chooses COM devices and the timeout without touching the
// build's program folder or other tests.
inline bool InstallComApiLibrary(const QString& folder, const std::map<int, QString>& serialDevices,
                                 int timeoutMs) {
    const QString name = ComApiLibraryFileName();
    if (!QFile::copy(KevraBinDir() + QLatin1Char('/') + name, QDir(folder).filePath(name)))
        return false;
    QFile ini(QDir(folder).filePath(QStringLiteral("comapi32.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    QString text = QStringLiteral("timeout_ms = %1\n").arg(timeoutMs);
    for (const auto& [n, device] : serialDevices)
        text += QStringLiteral("COM%1 = %2\n").arg(n).arg(device);
    return ini.write(text.toUtf8()) == text.toUtf8().size();
}

// The same in a temporary folder of its own.
class LibraryFolder {
public:
    LibraryFolder(const std::map<int, QString>& serialDevices, int timeoutMs) {
        InstallComApiLibrary(dir_.path(), serialDevices, timeoutMs);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};
