// printer_sim: plays label printers for the vendor library, on loopback TCP
// and on pseudo-terminals, and takes control commands on standard input.
// Usage and commands: docs/printer-protocol.md.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSocketNotifier>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "simulated_printer.h"

namespace {

// Standard output into a pipe is buffered in blocks. Without the flush a test waiting for "ready"
// or for a reply would wait on.
void Say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// "<name>[,tcp=<ip>:<port>][,baud=<rate>]"
bool ParsePrinter(const QString& spec, const QString& outputFolder, PrinterOptions& options,
                  QString& error) {
    const QStringList parts = spec.split(QLatin1Char(','));
    options.name = parts[0];
    options.outputFolder = outputFolder;
    // Control commands are split at blanks and carry the name as their second word, so a name with
    // a blank could not be addressed.
    if (options.name.isEmpty() || options.name.contains(QLatin1Char(' '))) {
        error = QStringLiteral("a printer needs a name without blanks");
        return false;
    }
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0);
        // Takes all that follows the first equals sign, further equals signs included.
        const QString value = parts[i].section(QLatin1Char('='), 1);
        bool ok = false;
        if (key == QLatin1String("tcp")) {
            const int colon = value.lastIndexOf(QLatin1Char(':'));
            options.address = QHostAddress(value.left(colon));
            const uint port = value.mid(colon + 1).toUInt(&ok);
            // The cast can cut the number, 70000 to 4464 for instance, so the range test below
            // looks at the uncut port. Port 0 is accepted: the system then picks a free one.
            options.port = static_cast<quint16>(port);
            if (colon < 0 || !ok || port > 65535 ||
                options.address.protocol() != QAbstractSocket::IPv4Protocol ||
                !options.address.isLoopback()) {
                error = QStringLiteral("tcp must be a loopback IPv4 address and a port: ") + value;
                return false;
            }
        } else if (key == QLatin1String("baud")) {
            options.baud = value.toInt(&ok);
            // Zero is refused because Start reads a rate of 0 as a printer without a serial line.
            if (!ok || options.baud <= 0) {
                error = QStringLiteral("bad baud rate: ") + value;
                return false;
            }
        } else {
            error = QStringLiteral("unknown printer option: ") + parts[i];
            return false;
        }
    }
    return true;
}

}  // namespace

// Starts each printer, says "ready" and then serves printers and commands from one event loop.
// Wrong options end it with 2, a printer that cannot start with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Label printer simulator"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("output"), QStringLiteral("Folder for printed labels."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("printer"),
                      QStringLiteral("A printer: <name>[,tcp=<ip>:<port>][,baud=<rate>]."),
                      QStringLiteral("spec")});
    parser.process(app);

    const QString output = parser.value(QStringLiteral("output"));
    const QStringList specs = parser.values(QStringLiteral("printer"));
    if (output.isEmpty() || specs.isEmpty() || !QDir().mkpath(output)) {
        std::fputs("printer_sim: give --output <folder> and at least one --printer\n", stderr);
        return 2;
    }

    // Declared before the notifier, so the printers still exist for as long as its handler can
    // run.
    std::map<QString, std::unique_ptr<SimulatedPrinter>> printers;
    for (const QString& spec : specs) {
        PrinterOptions options;
        QString error;
        // A spec that parses leaves error empty; an empty error in this branch therefore means
        // that the name is taken.
        if (!ParsePrinter(spec, output, options, error) || printers.count(options.name)) {
            std::fprintf(stderr, "printer_sim: %s\n",
                         qPrintable(error.isEmpty() ? QStringLiteral("duplicate printer ") + spec : error));
            return 2;
        }
        auto printer = std::make_unique<SimulatedPrinter>(options);
        if (!printer->Start(&error)) {
            std::fprintf(stderr, "printer_sim: %s: %s\n", qPrintable(options.name), qPrintable(error));
            return 1;
        }
        // Said after Start, since the real port and the terminal's path are not known earlier.
        Say(printer->Description());
        printers[options.name] = std::move(printer);
    }
    Say(QStringLiteral("ready"));

    // Control commands, one a line; each gets one reply line. The end of
    // standard input ends the simulator, so a test that dies leaves no printer behind.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        // Reads the descriptor itself: lines held back in a stdio buffer would not wake the
        // notifier again.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of input the descriptor stays readable, so the notifier is turned off or it
        // would keep firing until the loop ends.
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        // A read may bring half a line or several. "get p1 la" stays here until "bels" and the
        // line end arrive.
        pending.append(buffer, static_cast<qsizetype>(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty()) continue;
            if (words[0] == QLatin1String("quit")) {
                Say(QStringLiteral("ok"));
                QCoreApplication::quit();
                return;
            }
            // The name is checked before the command, so a mistyped command without a printer name
            // is also answered with "unknown printer".
            if (words.size() < 2 || !printers.count(words[1])) {
                Say(QStringLiteral("error unknown printer"));
                continue;
            }
            SimulatedPrinter& printer = *printers[words[1]];
            // "fault p1 paper on" reaches the printer as "fault paper on".
            words.removeAt(1);
            Say(printer.Control(words));
        }
    });
    return app.exec();
}
