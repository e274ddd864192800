#pragma once
// Test helpers for the real vendor library against the printer simulator:
// the simulator as a child process with its control channel, and a private
// copy of the library with its own comapi32.ini.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/comapi/comapi_loader.h"

inline QString KevraBinDir() {
    const char* dir = std::getenv("KEVRA_BIN_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QString();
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

class PrinterSimulator {
public:
    ~PrinterSimulator() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();  // the simulator ends at the end of its input
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // specs: "<name>[,baud=<rate>]" each; labels go to outputFolder.
    bool Start(const QStringList& specs, const QString& outputFolder, QString* error) {
        QStringList arguments{QStringLiteral("--output"), outputFolder};
        for (const QString& spec : specs) arguments << QStringLiteral("--printer") << spec;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(KevraBinDir() + QStringLiteral("/printer_sim"), arguments);
        if (!process_.waitForStarted(5000)) {
            *error = process_.errorString();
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
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(3000);
        return ReadLine(5000);
    }
    // The value of "get <printer> <item>": the reply without its "ok ".
    QString Get(const QString& printer, const QString& item) {
        const QString reply = Command(QStringLiteral("get %1 %2").arg(printer, item));
        return reply.startsWith(QLatin1String("ok")) ? reply.mid(3) : QStringLiteral("<") + reply + QLatin1Char('>');
    }

private:
    QString ReadLine(int ms) {
        QDeadlineTimer deadline(ms);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return {};
            process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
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
