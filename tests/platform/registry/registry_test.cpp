/*
 * Checks how Registry keeps registry-style values in ini files, one file for each root. The
 * RegistryTest cases give it a temporary folder, where the user root lands in user.ini and the
 * machine root in machine.ini; the last test builds it without a folder and steers it through the
 * QSettings paths instead. Values go in through RegWriteValue as a type and a text and come back
 * through RegReadValue as text, a DWORD as ten decimal digits. Several tests write the file by
 * hand or compare its raw bytes, so the file format is fixed here as well as the round trip.
 */
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A subkey of kSuite, so the pair also serves to show that a parent key does not answer for its
// child's values.
const QString kServer = QStringLiteral("SOFTWARE\\Dralo\\Kevra\\QelServer");
const QString kSuite = QStringLiteral("SOFTWARE\\Dralo\\Kevra");
constexpr auto HKLM = RegRoot::HKEY_LOCAL_MACHINE;
constexpr auto HKCU = RegRoot::HKEY_CURRENT_USER;

class RegistryTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    // Built from dir.path(), so it has to stay declared after dir: members are initialised in the
    // order of their declaration.
    Registry reg{dir.path()};
};

// All cases write the same value name, so each write also has to replace the type and text left by
// the one before. A DWORD is unsigned when read: -1 wraps to 4294967295, and 46 is padded to
// 0000000046.
TEST_F(RegistryTest, ValuesReadBackWithTheirType) {
    const struct {
        qint32 type;
        QString written;
        QString read;
    } cases[] = {
        {REG_DWORD, QStringLiteral("46"), QStringLiteral("0000000046")},
        {REG_DWORD, QStringLiteral("0"), QStringLiteral("0000000000")},
        {REG_DWORD, QStringLiteral("4294967295"), QStringLiteral("4294967295")},
        {REG_DWORD, QStringLiteral("-1"), QStringLiteral("4294967295")},
        {REG_SZ, QStringLiteral("SE"), QStringLiteral("SE")},
        {REG_SZ, QString::fromUtf8("C:\\Program Files\\Kevra\\QelServer.exe, \"för\""),
         QString::fromUtf8("C:\\Program Files\\Kevra\\QelServer.exe, \"för\"")},
        {REG_SZ, QStringLiteral(""), QStringLiteral("")},
        // Texts that look like the stored forms stay texts.
        {REG_SZ, QStringLiteral("dword:0000002e"), QStringLiteral("dword:0000002e")},
        {REG_SZ, QStringLiteral("sz:x"), QStringLiteral("sz:x")},
        {REG_SZ, QStringLiteral("@Invalid()"), QStringLiteral("@Invalid()")},
    };
    for (const auto& c : cases) {
        reg.RegWriteValue(HKCU, kServer, QStringLiteral("v"), c.type, c.written);
        // A fresh object sees what the write left on disk.
        EXPECT_EQ(Registry(dir.path()).RegReadValue(HKCU, kServer, QStringLiteral("v")), c.read)
            << c.type << " " << c.written.toStdString();
    }
}

TEST_F(RegistryTest, MissingKeysValuesAndScopesReadAsEmpty) {
    // Nothing has been written yet, so this read meets a root without a file. Qt counts a null and
    // an empty QString as equal, so the comparison holds for either.
    EXPECT_EQ(reg.RegReadValue(HKLM, kSuite, QStringLiteral("tLanguage")), QString());
    reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("1"));
    EXPECT_EQ(reg.RegReadValue(HKCU, kServer, QStringLiteral("dwQuitQuestion")), QString());
    // The value was stored under kServer: neither the parent key, nor a key path ending in the
    // value's own name, nor the same key under the other root may find it.
    EXPECT_EQ(reg.RegReadValue(HKCU, kSuite, QStringLiteral("dwUseLog")), QString());
    EXPECT_EQ(reg.RegReadValue(HKCU, kServer + QStringLiteral("\\dwUseLog"), QStringLiteral("x")), QString());
    EXPECT_EQ(reg.RegReadValue(HKLM, kServer, QStringLiteral("dwUseLog")), QString());
    EXPECT_EQ(reg.RegReadValue(HKCU, kServer, QStringLiteral("dwUseLog")), QStringLiteral("0000000001"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("user.ini"))));
    // Reading from the machine root, before and after the write, must not create its file; only
    // the user file exists, since only that root was written.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("machine.ini"))));
}

// The limit is 2047 bytes plus the NUL, counted in the code page and not in UTF-16 units or UTF-8
// bytes. The emoji is two UTF-16 units but counts as one byte: 2046 + 1 fits, 2047 + 1 does not. A
// text that is too long reads as empty and is not cut short.
TEST_F(RegistryTest, TextsThatDoNotFitTheReadBufferReadAsEmpty) {
    const struct {
        QString text;
        bool fits;
    } cases[] = {
        {QString(2047, QLatin1Char('a')), true},  // 2047 bytes and the NUL
        {QString(2048, QLatin1Char('a')), false},
        {QString(2047, QChar(0xF6)), true},  // one byte each in the code page, two in UTF-8
        {QString(2046, QLatin1Char('a')) + QString::fromUtf8("\U0001F600"), true},
        {QString(2047, QLatin1Char('a')) + QString::fromUtf8("\U0001F600"), false},
    };
    for (const auto& c : cases) {
        reg.RegWriteValue(HKLM, kSuite, QStringLiteral("tLanguage"), REG_SZ, c.text);
        EXPECT_EQ(reg.RegReadValue(HKLM, kSuite, QStringLiteral("tLanguage")), c.fits ? c.text : QString())
            << c.text.size();
    }
}

// The section holds the first part of the key, and the rest of the path stands before the value
// name, joined by backslashes. Only dword: with eight hex digits is taken as a number: 0000002d
// gives 45, while dword:12 comes back as the text it is.
TEST_F(RegistryTest, ReadsAHandWrittenSettingsFile) {
    {
        // The inner block closes the file, which flushes the text to disk before the first read.
        QFile f(dir.filePath(QStringLiteral("machine.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SOFTWARE]\n"
                "Dralo\\Kevra\\tLanguage=dk\n"
                "Dralo\\Kevra\\dwCountryNo=dword:0000002d\n"
                "Dralo\\Kevra\\QelServer\\dwAddinScala=dword:ffffffff\n"
                "Dralo\\Kevra\\QelServer\\dwBroken=dword:12\n"
                "Microsoft\\Windows\\CurrentVersion\\Run\\QelServer=/opt/kevra/QelServer.exe\n");
    }
    EXPECT_EQ(reg.RegReadValue(HKLM, kSuite, QStringLiteral("tLanguage")), QStringLiteral("dk"));
    EXPECT_EQ(reg.RegReadValue(HKLM, kSuite, QStringLiteral("dwCountryNo")), QStringLiteral("0000000045"));
    EXPECT_EQ(reg.RegReadValue(HKLM, kServer, QStringLiteral("dwAddinScala")), QStringLiteral("4294967295"));
    EXPECT_EQ(reg.RegReadValue(HKLM, kServer, QStringLiteral("dwBroken")), QStringLiteral("dword:12"));
    EXPECT_EQ(reg.RegReadValue(HKLM, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                               QStringLiteral("QelServer")),
              QStringLiteral("/opt/kevra/QelServer.exe"));
}

// Here the section names the whole key, and the lines end in CR LF. Quotes, commas, semicolons,
// backslashes and percent signs come back untouched, with no unquoting, list splitting or
// decoding; only the blanks around the name and the value are dropped.
TEST_F(RegistryTest, ValuesTypedByHandReadBackAsTyped) {
    const struct {
        const char* line;
        const char* read;
    } cases[] = {
        {"Run=\"/opt/kevra/QelServer.exe\"", "\"/opt/kevra/QelServer.exe\""},
        {"Run=dk, no", "dk, no"},
        {"Run=a;b ; c", "a;b ; c"},
        {"Run=sz:abc", "sz:abc"},
        {"Run = spaced ", "spaced"},
        {"Run=C:\\Program Files\\x", "C:\\Program Files\\x"},
        {"Run=50%", "50%"},
        {"Run=", ""},
        {"Run=dword:0000002e", "0000000046"},
    };
    const QString ini = dir.filePath(QStringLiteral("machine.ini"));
    for (const auto& c : cases) {
        {
            // Truncate leaves just this case's line in the file. The same reg object reads every
            // version, so a value remembered from an earlier case would fail the next one.
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("; typed by hand\r\n[SOFTWARE\\Dralo\\Kevra]\r\n") + c.line + "\r\n");
        }
        EXPECT_EQ(reg.RegReadValue(HKLM, kSuite, QStringLiteral("Run")), QString::fromUtf8(c.read)) << c.line;
    }
}

// Compares the file byte for byte, so comments, quotes, blank lines, order and other sections must
// all survive a write. A changed value stays on its line, and a new one goes after the last entry
// of its section, ahead of the blank line.
TEST_F(RegistryTest, AWriteKeepsWhatWasTypedAndChangesOnlyItsValue) {
    const QString ini = dir.filePath(QStringLiteral("machine.ini"));
    const QByteArray typed = "; the suite\n"
                             "[SOFTWARE]\n"
                             "Dralo\\Kevra\\tLanguage=\"dk\"\n"
                             "Dralo\\Kevra\\QelServer\\dwAddinScala=dword:00000000\n"
                             "\n"
                             "[Other]\n"
                             "x=1, 2\n";
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(typed);
    }
    EXPECT_TRUE(reg.RegWriteValue(HKLM, kServer, QStringLiteral("dwAddinScala"), REG_DWORD, QStringLiteral("1")));
    EXPECT_TRUE(reg.RegWriteValue(HKLM, kServer, QStringLiteral("tDbKey"), REG_SZ, QStringLiteral("ABCD123")));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("; the suite\n"
                                      "[SOFTWARE]\n"
                                      "Dralo\\Kevra\\tLanguage=\"dk\"\n"
                                      "Dralo\\Kevra\\QelServer\\dwAddinScala=dword:00000001\n"
                                      "Dralo\\Kevra\\QelServer\\tDbKey=ABCD123\n"
                                      "\n"
                                      "[Other]\n"
                                      "x=1, 2\n"));
}

// Each refused write returns false and leaves the 5 stored before it. The two numbers lie just
// outside what is accepted: 4294967296 is one above the largest unsigned 32-bit value, -2147483649
// one below the smallest signed one.
TEST_F(RegistryTest, WritesThatCannotBeDoneChangeNothing) {
    reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("5"));
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("4294967296"),
                               QStringLiteral("-2147483649")}) {
        EXPECT_FALSE(reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, bad));
        EXPECT_EQ(reg.RegReadValue(HKCU, kServer, QStringLiteral("dwUseLog")), QStringLiteral("0000000005"))
            << bad.toStdString();
    }
    // The text 1 would do for a DWORD, so it is the type alone that gets this write refused.
    EXPECT_FALSE(reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), 3 /* REG_BINARY */, QStringLiteral("1")));
    EXPECT_EQ(reg.RegReadValue(HKCU, kServer, QStringLiteral("dwUseLog")), QStringLiteral("0000000005"));

    // A root that is a file: nothing can be stored under it, and nothing fails loudly.
    const QString file = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Registry blocked(file);
    EXPECT_FALSE(blocked.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD,
                                       QStringLiteral("1")));
    EXPECT_EQ(blocked.RegReadValue(HKCU, kServer, QStringLiteral("dwUseLog")), QString());
}

// Anything but a regular file of a settings file's size reads as missing and
// takes no writes: a FIFO must not hold start-up, a huge file not fill memory.
TEST_F(RegistryTest, OnlyARegularFileOfASettingsFilesSizeIsRead) {
    const QString user = reg.ScopeFile(HKCU);
    // No write through reg has come first, so the folder of the settings file may not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(user).absolutePath()));
    const QByteArray line = "[SOFTWARE]\nDralo\\Kevra\\QelServer\\dwUseLog=dword:00000001\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        bool read;
    };
    // Makes a file of exactly the given size: the real entry first, then a line of # as padding.
    // The size is captured by value because the parameter is gone by the time the returned
    // function runs.
    const auto sized = [&](qint64 size) {
        return [&, size] {
            QFile f(user);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(line + QByteArray(size - line.size(), '#'));
        };
    };
    const Case cases[] = {
        {"at the size limit", sized(Registry::kMaxFileSize), true},
        {"one byte over", sized(Registry::kMaxFileSize + 1), false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(user).constData(), 0600), 0); }, false},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(user)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, and mkfifo fails on a name that exists. QFile::remove takes
        // away a file or FIFO, removeRecursively a folder.
        QFile::remove(user);
        QDir(user).removeRecursively();
        c.make();
        const QFileInfo before(user);
        EXPECT_EQ(reg.RegReadValue(HKCU, kServer, QStringLiteral("dwUseLog")),
                  c.read ? QStringLiteral("0000000001") : QString());
        // In the case at the limit the write swaps eight hex digits for eight others, so the file
        // keeps its size.
        EXPECT_EQ(reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("0")),
                  c.read);
        if (!c.read) {
            const QFileInfo after(user);
            EXPECT_EQ(after.size(), before.size());
            EXPECT_EQ(after.isFile(), before.isFile());
        }
    }
    QFile::remove(user);
}

TEST_F(RegistryTest, ANewSettingsFileIsItsOwnersAloneWhateverTheUmask) {
    // With a umask of 0 nothing is masked off, so 0600 can only come from the mode the write
    // itself asks for. The umask belongs to the whole process; the check in between is an EXPECT,
    // which does not return, so the old value is put back even when it fails.
    const mode_t old = umask(0);
    EXPECT_TRUE(reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("1")));
    umask(old);
    const QByteArray file = QFile::encodeName(reg.ScopeFile(HKCU));
    // The mask keeps the permission bits and drops the file type. A failed stat gives 0, which
    // matches neither expected mode.
    const auto mode = [&] {
        struct stat st {};
        return ::stat(file.constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    EXPECT_EQ(mode(), 0600u);
    // A mode its owner chose is kept through later writes.
    ASSERT_EQ(chmod(file.constData(), 0640), 0);
    EXPECT_TRUE(reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("0")));
    EXPECT_EQ(mode(), 0640u);
}

TEST(RegistryDefaultLocation, MachineAndUserScopesAreSeparateFiles) {
    QTemporaryDir system;
    QTemporaryDir user;
    ASSERT_TRUE(system.isValid() && user.isValid());
    // These paths hold for the whole process and do not touch QSettings objects that already
    // exist, so they are set before the Registry is made.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());

    Registry reg;
    reg.RegWriteValue(HKLM, kServer, QStringLiteral("dwAddinScala"), REG_DWORD, QStringLiteral("1"));
    reg.RegWriteValue(HKCU, kServer, QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("1"));

    EXPECT_EQ(reg.RegReadValue(HKLM, kServer, QStringLiteral("dwAddinScala")), QStringLiteral("0000000001"));
    // The user scope does not fall back on machine values, nor the other way round.
    EXPECT_EQ(reg.RegReadValue(HKCU, kServer, QStringLiteral("dwAddinScala")), QString());
    EXPECT_EQ(reg.RegReadValue(HKLM, kServer, QStringLiteral("dwUseLog")), QString());
    EXPECT_TRUE(QFile::exists(system.filePath(QStringLiteral("Dralo/Kevra.ini"))));
    EXPECT_TRUE(QFile::exists(user.filePath(QStringLiteral("Dralo/Kevra.ini"))));
}

}  // namespace
