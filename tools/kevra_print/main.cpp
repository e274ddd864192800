// kevra_print: sends one print request to the server and prints its reply.
//
//   kevra_print [--host <ip>] [--port <n>] [--copies <n>] [--workstation <name>]
//               [--user <name>] [--job <name>] <printer> <template>
//
// The text of "--text" follows the job name as one more field; the printer
// gets it, with the fields from the ninth on, as a variable of the label.
// The reply's fields are printed one a line; the exit code is 0 for an "OK"
// reply.
#include "core/cp1252.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QTcpSocket>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends one print request to QelServer."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("printer"), QStringLiteral("printer number 1..5"));
    parser.addPositionalArgument(QStringLiteral("template"), QStringLiteral("template number"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Server address."), QStringLiteral("ip"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("n"),
                                  QStringLiteral("20001"));
    const QCommandLineOption copies(QStringLiteral("copies"), QStringLiteral("Copies."), QStringLiteral("n"),
                                    QStringLiteral("1"));
    const QCommandLineOption workstation(QStringLiteral("workstation"), QStringLiteral("Workstation."),
                                         QStringLiteral("name"), QStringLiteral("DEMO"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User."), QStringLiteral("name"),
                                  QStringLiteral("demo"));
    const QCommandLineOption job(QStringLiteral("job"), QStringLiteral("Job name."), QStringLiteral("name"),
                                 QStringLiteral("demo"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("A further field for the label."),
                                  QStringLiteral("text"), QStringLiteral("Hej"));
    parser.addOptions({host, port, copies, workstation, user, job, text});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) parser.showHelp(2);

    // Fields 1..12 as the protocol counts them, then the label's variables.
    const QStringList fields{QStringLiteral("KEVRA"), QStringLiteral("1.00"), QStringLiteral("P"), args[0], args[1],
                             parser.value(copies), parser.value(workstation), QStringLiteral("0"), QString(),
                             QString(), parser.value(user), parser.value(job), parser.value(text)};
    QTcpSocket socket;
    socket.connectToHost(parser.value(host), quint16(parser.value(port).toUInt()));
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "kevra_print: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.write(ToCp1252(fields.join(QLatin1Char('\t'))));
    socket.flush();
    QByteArray reply;
    // One reply per request; it comes in one piece on a quiet network, and a
    // short wait after it takes any rest.
    if (socket.waitForReadyRead(10000)) {
        reply = socket.readAll();
        while (socket.waitForReadyRead(200)) reply += socket.readAll();
    }
    socket.disconnectFromHost();
    if (reply.isEmpty()) {
        std::fputs("kevra_print: no reply\n", stderr);
        return 1;
    }
    const QString answer = FromCp1252(reply);
    for (const QString& line : answer.split(QRegularExpression(QStringLiteral("[\t\r]")), Qt::SkipEmptyParts))
        std::printf("%s\n", qPrintable(line));
    return answer.startsWith(QStringLiteral("KEVRA\tOK")) ? 0 : 1;
}
