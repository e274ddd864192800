#include "core/settings_values.h"

#include "core/core_context.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class SettingsValuesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a directory that
    // was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A context over a settings root of its own, with the start-up values
    // made different from their defaults so that a reading that leaves one
    // alone is seen.
    std::unique_ptr<CoreContext> Fresh() {
        const QString root = dir.filePath(QString::number(++contexts));
        auto ctx = std::make_unique<CoreContext>(dir.path(), root);
        ctx->texts.gsLanguage = QStringLiteral("??");
        ctx->g.glCountryNo = -7;
        ctx->g.gbSilentMode = ctx->log.gbUseLog = ctx->log.gbUseTrafficLog = 9;
        ctx->g.gbQuitQuestion = ctx->g.gbAddinScala = ctx->g.gbAutoStartLogon = 9;
        ctx->g.glMaxQueuedJobs = 9;
        return ctx;
    }

    static void ReadAll(CoreContext& ctx) {
        SettingsReadLanguage(ctx);
        SettingsReadCountryNo(ctx);
        SettingsReadAutoStartLogon(ctx);
        SettingsReadUserSwitches(ctx);
        SettingsReadAddinScala(ctx);
        SettingsReadMaxQueuedJobs(ctx);
    }

    QTemporaryDir dir;
    int contexts = 0;
};

TEST_F(SettingsValuesTest, NoKeysAtAllGiveTheDefaults) {
    auto ctx = Fresh();
    ctx->g.gsExePath = QStringLiteral("/opt/kevra/QelServer.exe");
    ReadAll(*ctx);
    EXPECT_EQ(ctx->texts.gsLanguage, QStringLiteral("SE"));
    EXPECT_EQ(ctx->g.glCountryNo, 46);
    EXPECT_EQ(ctx->g.gbSilentMode, 0);
    EXPECT_EQ(ctx->log.gbUseLog, 0);
    EXPECT_EQ(ctx->log.gbUseTrafficLog, 0);
    EXPECT_EQ(ctx->g.gbQuitQuestion, 1);
    EXPECT_EQ(ctx->g.gbAddinScala, 0);
    EXPECT_EQ(ctx->g.gbAutoStartLogon, 0);
    EXPECT_EQ(ctx->g.glMaxQueuedJobs, 100000);
}

TEST_F(SettingsValuesTest, TheQueueBoundIsAMachineNumberAboveZero) {
    const struct {
        RegRoot root;
        qint32 type;
        const char* stored;
        qint32 bound;
    } cases[] = {
        {RegRoot::HKEY_LOCAL_MACHINE, REG_DWORD, "1", 1},
        {RegRoot::HKEY_LOCAL_MACHINE, REG_DWORD, "1000", 1000},
        {RegRoot::HKEY_LOCAL_MACHINE, REG_SZ, "250", 250},
        {RegRoot::HKEY_LOCAL_MACHINE, REG_DWORD, "0", 100000},
        {RegRoot::HKEY_LOCAL_MACHINE, REG_DWORD, "4294967295", 100000},
        {RegRoot::HKEY_LOCAL_MACHINE, REG_SZ, "many", 100000},
        {RegRoot::HKEY_CURRENT_USER, REG_DWORD, "5", 100000},
    };
    for (const auto& c : cases) {
        auto ctx = Fresh();
        ASSERT_TRUE(ctx->registry.RegWriteValue(c.root, gsRegKeyServer, QStringLiteral("dwMaxQueuedJobs"), c.type,
                                                QString::fromLatin1(c.stored)));
        SettingsReadMaxQueuedJobs(*ctx);
        EXPECT_EQ(ctx->g.glMaxQueuedJobs, c.bound) << c.stored;
    }
}

// A stored language is turned to upper case, while an empty or 2,048-character text gives SE. The
// country may be stored as a number or as numeric text. What is no number or does not fit a signed
// 32-bit integer gives 46, as 4294967295 and 99999999999 show.
TEST_F(SettingsValuesTest, LanguageAndCountry) {
    const struct {
        const SettingsValue& value;
        qint32 type;
        QString stored;
        QString language;  // empty: not checked
        qint32 country;    // 0: not checked
    } cases[] = {
        {kRegLanguage, REG_SZ, QStringLiteral("dk"), QStringLiteral("DK"), 0},
        {kRegLanguage, REG_SZ, QStringLiteral(""), QStringLiteral("SE"), 0},
        {kRegLanguage, REG_SZ, QString(2048, QLatin1Char('x')), QStringLiteral("SE"), 0},
        {kRegCountryNo, REG_DWORD, QStringLiteral("45"), {}, 45},
        {kRegCountryNo, REG_DWORD, QStringLiteral("4294967295"), {}, 46},
        {kRegCountryNo, REG_SZ, QStringLiteral("47"), {}, 47},
        {kRegCountryNo, REG_SZ, QStringLiteral("Sverige"), {}, 46},
        {kRegCountryNo, REG_SZ, QStringLiteral("99999999999"), {}, 46},
    };
    for (const auto& c : cases) {
        auto ctx = Fresh();
        ctx->registry.RegWriteValue(c.value.root, c.value.key, c.value.name, c.type, c.stored);
        // Both readers run for each case, although only one value is stored; the language and
        // country columns decide which result is compared.
        SettingsReadLanguage(*ctx);
        SettingsReadCountryNo(*ctx);
        const std::string what = c.value.name.toStdString() + "=" + c.stored.left(20).toStdString();
        if (!c.language.isEmpty()) {
            EXPECT_EQ(ctx->texts.gsLanguage, c.language) << what;
        }
        if (c.country != 0) {
            EXPECT_EQ(ctx->g.glCountryNo, c.country) << what;
        }
    }
}

// A switch becomes exactly 0 or 1: stored 2 and 5 give 1, -3 gives 0. Text that cannot be read as
// a number gives the switch's own default, which is why 4294967295 leaves the log off but the quit
// question on.
TEST_F(SettingsValuesTest, SwitchesAreOnForNumbersAboveZero) {
    using Member = std::function<qint32&(CoreContext&)>;
    // The switches live in two different parts of the context, g and log, so a function picks the
    // field. The explicit qint32& return type is needed: without it the lambda would return a
    // copy, not the field.
    const Member silent = [](CoreContext& c) -> qint32& { return c.g.gbSilentMode; };
    const Member useLog = [](CoreContext& c) -> qint32& { return c.log.gbUseLog; };
    const Member traffic = [](CoreContext& c) -> qint32& { return c.log.gbUseTrafficLog; };
    const Member quit = [](CoreContext& c) -> qint32& { return c.g.gbQuitQuestion; };
    const Member addin = [](CoreContext& c) -> qint32& { return c.g.gbAddinScala; };
    const struct {
        const SettingsValue& value;
        const Member& member;
        qint32 type;
        QString stored;
        qint32 expected;
    } cases[] = {
        {kRegUseLog, useLog, REG_DWORD, QStringLiteral("2"), 1},
        {kRegUseLog, useLog, REG_DWORD, QStringLiteral("4294967295"), 0},  // not a signed 32-bit number
        {kRegQuitQuestion, quit, REG_DWORD, QStringLiteral("4294967295"), 1},
        {kRegQuitQuestion, quit, REG_DWORD, QStringLiteral("0"), 0},
        {kRegQuitQuestion, quit, REG_DWORD, QStringLiteral("5"), 1},
        {kRegUseLog, useLog, REG_SZ, QStringLiteral("1"), 1},
        {kRegUseTrafficLog, traffic, REG_SZ, QStringLiteral(" 3 "), 1},
        {kRegSilentMode, silent, REG_SZ, QStringLiteral("-3"), 0},
        {kRegSilentMode, silent, REG_DWORD, QStringLiteral("1"), 1},
        {kRegUseTrafficLog, traffic, REG_SZ, QStringLiteral("ja"), 0},
        {kRegQuitQuestion, quit, REG_SZ, QStringLiteral(""), 1},
        // Too long to read: the default, although the text would say off.
        {kRegQuitQuestion, quit, REG_SZ, QString(2048, QLatin1Char('0')), 1},
        {kRegAddinScala, addin, REG_DWORD, QStringLiteral("1"), 1},
    };
    for (const auto& c : cases) {
        auto ctx = Fresh();
        ctx->registry.RegWriteValue(c.value.root, c.value.key, c.value.name, c.type, c.stored);
        SettingsReadUserSwitches(*ctx);
        SettingsReadAddinScala(*ctx);
        EXPECT_EQ(c.member(*ctx), c.expected) << c.value.name.toStdString() << "=" << c.stored.left(20).toStdString();
    }
}

// Each value is stored under the root its reader does not use: the log switch belongs to the
// current user, the add-in switch to the local machine. Both fields must end at the default 0
// instead of the stored 1.
TEST_F(SettingsValuesTest, SwitchesAreReadFromTheirOwnRootOnly) {
    auto ctx = Fresh();
    ctx->registry.RegWriteValue(RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyServer, QStringLiteral("dwUseLog"),
                                REG_DWORD, QStringLiteral("1"));
    ctx->registry.RegWriteValue(RegRoot::HKEY_CURRENT_USER, gsRegKeyServer, QStringLiteral("dwAddinScala"),
                                REG_DWORD, QStringLiteral("1"));
    SettingsReadUserSwitches(*ctx);
    SettingsReadAddinScala(*ctx);
    EXPECT_EQ(ctx->log.gbUseLog, 0);
    EXPECT_EQ(ctx->g.gbAddinScala, 0);
}

// The whole Run text must equal the program path, ignoring case. Quotes around it or an argument
// such as -min make it differ, and a value under the current user does not count.
TEST_F(SettingsValuesTest, AutoStartAtLogonWhenTheRunValueIsThisProgram) {
    const struct {
        RegRoot root;
        QString run;
        qint32 expected;
    } cases[] = {
        {RegRoot::HKEY_LOCAL_MACHINE, QStringLiteral("/opt/Kevra/QelServer.exe"), 1},
        {RegRoot::HKEY_LOCAL_MACHINE, QStringLiteral("/OPT/kevra/qelserver.EXE"), 1},
        {RegRoot::HKEY_LOCAL_MACHINE, QStringLiteral("\"/opt/Kevra/QelServer.exe\""), 0},
        {RegRoot::HKEY_LOCAL_MACHINE, QStringLiteral("/opt/Kevra/QelServer.exe -min"), 0},
        {RegRoot::HKEY_CURRENT_USER, QStringLiteral("/opt/Kevra/QelServer.exe"), 0},
    };
    for (const auto& c : cases) {
        auto ctx = Fresh();
        ctx->g.gsExePath = QStringLiteral("/opt/Kevra/QelServer.exe");
        ctx->registry.RegWriteValue(c.root, gsRegKeyRun, QStringLiteral("QelServer"), REG_SZ, c.run);
        SettingsReadAutoStartLogon(*ctx);
        EXPECT_EQ(ctx->g.gbAutoStartLogon, c.expected) << c.run.toStdString();
    }
}

// On the desktop the start at log-in is an XDG autostart entry; the user's
// entry hides the system's.
TEST_F(SettingsValuesTest, AutoStartAtLogonWhenTheAutostartEntryStartsThisProgram) {
    const QString program = QStringLiteral("/opt/kevra/QelServer");
    const auto entry = [](const QString& lines) { return QStringLiteral("[Desktop Entry]\nType=Application\n") + lines; };
    const struct {
        const char* name;
        QString user, system;  // the entries' texts; a null text for none
        qint32 expected;
    } cases[] = {
        {"none", {}, {}, 0},
        {"the user's", entry(QStringLiteral("Exec=/opt/kevra/QelServer\n")), {}, 1},
        {"the system's", {}, entry(QStringLiteral("Exec=/opt/kevra/QelServer\n")), 1},
        {"quoted, with arguments", entry(QStringLiteral("Exec=\"/opt/kevra/QelServer\" %U\n")), {}, 1},
        {"another program", entry(QStringLiteral("Exec=/opt/kevra/kevradb\n")), {}, 0},
        {"the user's hidden hides the system's", entry(QStringLiteral("Exec=/opt/kevra/QelServer\nHidden=true\n")),
         entry(QStringLiteral("Exec=/opt/kevra/QelServer\n")), 0},
        {"switched off", {}, entry(QStringLiteral("Exec=/opt/kevra/QelServer\nX-GNOME-Autostart-enabled=false\n")), 0},
        {"Exec of another group", QStringLiteral("[Desktop Action x]\nExec=/opt/kevra/QelServer\n"), {}, 0},
    };
    const QByteArray home = qgetenv("XDG_CONFIG_HOME"), dirs = qgetenv("XDG_CONFIG_DIRS");
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("home")), system = dir.filePath(QStringLiteral("etc"));
        for (const auto& [folder, text] : {std::pair{user, c.user}, std::pair{system, c.system}}) {
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/autostart")));
            if (text.isNull()) continue;
            QFile file(folder + QStringLiteral("/autostart/qelserver.desktop"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        }
        qputenv("XDG_CONFIG_HOME", user.toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", system.toLocal8Bit());
        auto ctx = Fresh();
        ctx->g.gsExePath = program;
        SettingsReadAutoStartLogon(*ctx);
        EXPECT_EQ(ctx->g.gbAutoStartLogon, c.expected) << c.name;
    }
    qputenv("XDG_CONFIG_HOME", home);
    qputenv("XDG_CONFIG_DIRS", dirs);
    if (home.isNull()) qunsetenv("XDG_CONFIG_HOME");
    if (dirs.isNull()) qunsetenv("XDG_CONFIG_DIRS");
}

TEST_F(SettingsValuesTest, WrittenSwitchesActAtOnceAndAreReadAtTheNextStart) {
    auto ctx = Fresh();
    // The four values are, in order, silent mode, log, traffic log and quit question.
    SettingsWriteUserSwitches(*ctx, UserSwitches{1, 1, 0, 0});
    EXPECT_EQ(ctx->g.gbSilentMode, 1);
    EXPECT_EQ(ctx->log.gbUseLog, 1);
    EXPECT_EQ(ctx->log.gbUseTrafficLog, 0);
    EXPECT_EQ(ctx->g.gbQuitQuestion, 0);
    // A REG_DWORD reads back as decimal text padded with zeros to ten digits, so a reader has to
    // take 0000000001 as 1.
    EXPECT_EQ(ctx->registry.RegReadValue(RegRoot::HKEY_CURRENT_USER, gsRegKeyServer, QStringLiteral("dwUseLog")),
              QStringLiteral("0000000001"));

    // Opens the same root again, since Fresh() was called once and contexts is still 1. The first
    // context is still alive, so the values must be in the store without waiting for its
    // destructor. Quit question 0 is the telling result, as its default is 1.
    CoreContext next(dir.path(), dir.filePath(QString::number(contexts)));
    SettingsReadUserSwitches(next);
    EXPECT_EQ(next.g.gbSilentMode, 1);
    EXPECT_EQ(next.log.gbUseLog, 1);
    EXPECT_EQ(next.log.gbUseTrafficLog, 0);
    EXPECT_EQ(next.g.gbQuitQuestion, 0);
}

// The settings root is an ordinary file, so no folder or file can be created below it. The fields
// must still take the new values, and the failed write must not escape as an exception.
TEST_F(SettingsValuesTest, WrittenSwitchesActEvenWhenTheStoreFails) {
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    {
        // The inner block closes the file before a context is opened on its path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    CoreContext ctx(dir.path(), file);
    SettingsWriteUserSwitches(ctx, UserSwitches{1, 0, 1, 0});
    EXPECT_EQ(ctx.g.gbSilentMode, 1);
    EXPECT_EQ(ctx.log.gbUseLog, 0);
    EXPECT_EQ(ctx.log.gbUseTrafficLog, 1);
    EXPECT_EQ(ctx.g.gbQuitQuestion, 0);
}

}  // namespace
