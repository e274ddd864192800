// kevradb: creates the server's database files in a program folder.
//
//   kevradb create <program folder> [--settings-root <folder>] [--user <name>]
//           [--password-stdin] [--iterations <n>] [--empty] [--replace]
//
// Without --password-stdin the account gets a random password that nobody
// sees: the server reads it, scrambled, from the settings.
#include "core/error.h"
#include "core/owner_files.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/db_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

// Turns the command line into an InstallOptions and hands it to kevrasetup::Install, which does
// all the work on the database, settings and layouts. The values main checks itself are settled
// before that call, so exit code 2 means Install never ran. An exception from Install becomes a
// message on standard error and exit code 1.
int main(int argc, char** argv) {
    KeepNewFilesToOwner();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates kevra.mdb, kevra.mda and the database credentials."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("create"));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the program folder"));
    QCommandLineOption settingsRoot(QStringLiteral("settings-root"),
                                    QStringLiteral("Folder for the settings files instead of the real settings."),
                                    QStringLiteral("folder"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Workgroup user name."),
                            QStringLiteral("name"), QStringLiteral("QelServer"));
    QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                     QStringLiteral("Read the password from the first line of standard input."));
    QCommandLineOption iterations(QStringLiteral("iterations"), QStringLiteral("PBKDF2 iterations."),
                                  QStringLiteral("n"));
    QCommandLineOption empty(QStringLiteral("empty"), QStringLiteral("Schema only, no demo rows or layouts."));
    QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Replace an existing kevra.mdb."));
    parser.addOptions({settingsRoot, user, passwordStdin, iterations, empty, replace});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that were declared above.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // The command word counts as a positional argument: "create demo" gives two, with the folder
    // in args[1]. The size is tested first so that args[0] is not read from an empty list.
    if (args.size() != 2 || args[0] != QLatin1String("create")) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    kevrasetup::InstallOptions options;
    options.programFolder = args[1];
    options.settingsRoot = parser.value(settingsRoot);
    options.user = parser.value(user);
    options.demo = !parser.isSet(empty);
    options.replace = parser.isSet(replace);
    // The option has no default value here; when it is left out, the default set in InstallOptions
    // stays.
    if (parser.isSet(iterations)) {
        bool ok = false;
        options.iterations = parser.value(iterations).toInt(&ok);
        // Text such as "10k" or a number too large for an int clears ok; "0" converts well and is
        // caught by the range test.
        if (!ok || options.iterations < 1) {
            std::fputs("kevradb: --iterations needs a positive number\n", stderr);
            return 2;
        }
    }
    if (parser.isSet(passwordStdin)) {
        QTextStream in(stdin);
        options.password = in.readLine();
        // Install takes an empty password as a request for a random one, so an empty first line or
        // no input at all must stop here; otherwise the account would silently get a password the
        // caller doesn't know.
        if (options.password.isEmpty()) {
            std::fputs("kevradb: empty password\n", stderr);
            return 2;
        }
    }
    try {
        kevrasetup::Install(options);
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "kevradb: %d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    } catch (const Failure& e) {
        std::fprintf(stderr, "kevradb: %s\n", qPrintable(e.text()));
        return 1;
    }
    std::printf("Created %s\n", qPrintable(options.programFolder));
    return 0;
}
