/*
 * Runs the kevradb tool as a separate process, as a user would, and judges it by its exit code,
 * its output and the files it leaves. Each test gives it one temporary folder for the database and
 * another for the settings. The results are then read back through the database and registry
 * classes, so the tests also show that the files fit the code that uses them.
 */
#include "core/db_credentials.h"
#include "core/xlink_cipher.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "platform/db/workspace.h"
#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// KEVRA_BIN_DIR decides where the tool is looked for. When it is unset or empty, the tool is
// expected beside the test program.
QString Tool() {
    QString bin = qEnvironmentVariable("KEVRA_BIN_DIR");
    return (bin.isEmpty() ? QCoreApplication::applicationDirPath() : bin) + QStringLiteral("/kevradb");
}

// Returns the tool's exit code, or -1 if it did not start within 10 seconds and -2 if it did not
// finish within 60. The output holds all of standard output followed by all of standard error, not
// in the order written.
int RunTool(const QStringList& args, const QByteArray& input = {}, QByteArray* output = nullptr) {
    QProcess p;
    p.start(Tool(), args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    // Closing the channel gives the tool an end of input, so one that reads standard input does
    // not wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return -2;
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

class KevraDbToolTest : public ::testing::Test {
protected:
    QString reg(const SettingsValue& v) const {
        return Registry(settings.path()).RegReadValue(v.root, v.key, v.name);
    }
    // The query must name its number n. The database is opened read-only for each call and closed
    // again at once, so counting neither changes it nor keeps it from the next run of the tool.
    int count(const QString& sql) {
        db::OpenOptions ro;
        ro.readOnly = true;
        return db::Database::Open(folder.filePath(QStringLiteral("kevra.mdb")), ro)
            ->OpenSnapshot(sql)->Field(QStringLiteral("n")).toInt();
    }
    QTemporaryDir folder, settings;
};

TEST_F(KevraDbToolTest, CreatesDatabaseWorkgroupAndScrambledCredentials) {
    QByteArray out;
    // The password goes in through standard input and the user name, with a letter outside ASCII,
    // as an argument. Both must survive the way through the tool, the scrambling and the settings
    // file.
    ASSERT_EQ(RunTool({QStringLiteral("create"), folder.path(), QStringLiteral("--settings-root"), settings.path(),
                   QStringLiteral("--user"), QStringLiteral("Operat\u00f6r"), QStringLiteral("--password-stdin"),
                   QStringLiteral("--iterations"), QStringLiteral("1000")},
                  "Hemligt-42\n", &out),
              0)
        << out.constData();
    EXPECT_FALSE(out.contains("Hemligt-42"));

    const QString key = reg(kRegDbKey);
    // The key is four capital letters and three digits, such as KEVR042.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{4}[0-9]{3}$")).match(key).hasMatch()) << qPrintable(key);
    const QString user = reg(kRegDbUser), password = reg(kRegDbPassword);
    EXPECT_FALSE(user.contains(QStringLiteral("Operat")));
    EXPECT_FALSE(password.contains(QStringLiteral("Hemligt")));
    // The file is also searched as raw bytes, which would catch the password under any other
    // setting as well.
    QFile ini(settings.filePath(QStringLiteral("machine.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("Hemligt"));

    // The decoded pair is the account of the workgroup file.
    const QString mda = folder.filePath(QStringLiteral("kevra.mda"));
    // Creating the workspace checks user and password against kevra.mda, so it throws if the
    // stored pair and the workgroup file do not belong together.
    EXPECT_NO_THROW(db::Workspace::Create(QStringLiteral("wrkKevra"), mda, XLinkComponentDecode(user, key),
                                          XLinkComponentDecode(password, key)));

    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM tbServer WHERE Port = 20001")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM tbPrinterType WHERE Id BETWEEN 1 AND 9 AND Name <> ''")), 9);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM tbJob")), 0);
    // The inner join leaves out templates whose type does not exist, so the count holds only
    // complete ones.
    const int templates = count(QStringLiteral(
        "SELECT count(*) AS n FROM tbTemplate INNER JOIN tbTemplateType ON tbTemplate.TemplateTypeId = tbTemplateType.Id"));
    EXPECT_GE(templates, 2);
    // The label files start at 0 and run up to and including the number of templates: two
    // templates need 0.lbl, 1.lbl and 2.lbl.
    for (int id = 0; id <= templates; ++id)
        EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("%1.lbl").arg(id))).isFile()) << id;
}

TEST_F(KevraDbToolTest, NeverReplacesAnExistingDatabaseUnlessTold) {
    const QStringList create{QStringLiteral("create"), folder.path(), QStringLiteral("--settings-root"),
                             settings.path(), QStringLiteral("--iterations"), QStringLiteral("1000")};
    ASSERT_EQ(RunTool(create), 0);
    // The job marks this database as used. The connection closes at the end of the statement, so
    // the next run of the tool finds the file free.
    db::Database::Open(folder.filePath(QStringLiteral("kevra.mdb")))
        ->Execute(QStringLiteral("INSERT INTO tbJob (Id, Job) VALUES (1, 'kept')"));
    const QString key = reg(kRegDbKey);
    EXPECT_EQ(RunTool(create), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM tbJob")), 1);
    // The key must survive the refused run, since the stored user and password can only be decoded
    // with the key they were scrambled with.
    EXPECT_EQ(reg(kRegDbKey), key);
    // With --replace the marked job is gone, and with --empty the server row that a plain create
    // adds is missing too.
    EXPECT_EQ(RunTool(create + QStringList{QStringLiteral("--replace"), QStringLiteral("--empty")}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM tbJob")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM tbServer")), 0);
}

TEST_F(KevraDbToolTest, TheCredentialsFileIsReadableByItsOwnerOnly) {
    // A settings file that was there before, readable by all, keeps its
    // other values and loses the wide mode.
    const QString ini = settings.filePath(QStringLiteral("machine.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The doubled backslashes put single ones in the file, so the last part of the name is
        // tLanguage and not a tab.
        f.write("[SOFTWARE]\nDralo\\Kevra\\tLanguage=dk\n");
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    ASSERT_EQ(RunTool({QStringLiteral("create"), folder.path(), QStringLiteral("--settings-root"), settings.path(),
                       QStringLiteral("--iterations"), QStringLiteral("1000")}),
              0);
    // Qt reports the rights of the current user beside those of the owner. As the test owns the
    // file, mode 600 appears as these four flags.
    EXPECT_EQ(QFile::permissions(ini), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(Registry(settings.path()).RegReadValue(RegRoot::HKEY_LOCAL_MACHINE, gsRegKeySuite,
                                                     QStringLiteral("tLanguage")),
              QStringLiteral("dk"));
    EXPECT_FALSE(reg(kRegDbPassword).isEmpty());
}

TEST_F(KevraDbToolTest, SettingsThatCannotBeWrittenAreReportedAndNothingIsMade) {
    // A settings folder below a plain file cannot be made, whoever runs the tool.
    const QString blocker = settings.filePath(QStringLiteral("file"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QByteArray out;
    EXPECT_EQ(RunTool({QStringLiteral("create"), folder.path(), QStringLiteral("--settings-root"),
                       blocker + QStringLiteral("/settings"), QStringLiteral("--iterations"), QStringLiteral("1000")},
                      {}, &out),
              1);
    // The tool must not claim success before the settings are written, and its message must name
    // the file it could not write.
    EXPECT_FALSE(out.contains("Created")) << out.constData();
    EXPECT_TRUE(out.contains("machine.ini")) << out.constData();
    // No database may be left without stored credentials, as the server could not open it.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("kevra.mdb"))));
}

}  // namespace
