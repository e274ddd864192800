#include "ui/about_dialog.h"

#include "core/settings_values.h"
#include "platform/registry/registry.h"
#include "dialog_fixture_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AboutDialogTest : public ::testing::Test {
protected:
    void Set(const SettingsValue& value, const QString& text) {
        fx.core->registry.RegWriteValue(value.root, value.key, value.name, REG_SZ, text);
    }
    // A viewer that leaves a mark when it is started.
    QString Viewer(const QString& folder, const QString& name) {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // "$0" is the path the script was started by, so a viewer at ".../viewer" creates
        // ".../viewer.started"; the cases wait for that file.
        file.write("#!/bin/sh\ntouch \"$0.started\"\n");
        // The script must be complete and no longer open for writing when it is run, as a system
        // may refuse to execute a file that is still being written.
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    DialogFixture fx;
};

TEST_F(AboutDialogTest, ShowsTitleVersionLineAndNotice) {
    fx.core->g.glCountryNo = 46;
    QPointer<AboutDialog> about = new AboutDialog(*fx.core, ProgramVersion{1, 0, 6});
    EXPECT_EQ(about->windowTitle(), QStringLiteral(" Om ") + fx.core->g.gsProgramName);
    EXPECT_EQ(about->lblTitle->text(), fx.core->g.gsProgramName);
    EXPECT_EQ(about->lblVersion->text(),
              QStringLiteral("Version 1.0.6,  Zem Version 1.00,  SE,  Default (Swedish)"));
    EXPECT_EQ(about->Text1->toPlainText(), fx.Text(10054));
    EXPECT_EQ(about->cmdSysInfo->text(), QStringLiteral("&System Info..."));
    about->show();
    QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    // The pointer turns null only when the dialog object is destroyed, so this proves deletion and
    // not just hiding.
    EXPECT_TRUE(WaitFor([&] { return about.isNull(); }));
    EXPECT_TRUE(fx.owner.isEnabled());
}

TEST_F(AboutDialogTest, GetKeyValueGivesTextsAsTheyAreAndNumbersInHex) {
    const struct {
        qint32 type;
        const char* stored;
        bool found;
        const char* value;
    } cases[] = {
        {REG_SZ, "C:\\Program Files\\msinfo32.exe", true, "C:\\Program Files\\msinfo32.exe"},
        {REG_DWORD, "5", true, "&h005"},
        {REG_DWORD, "0", true, "&h000"},
        {REG_DWORD, "258", true, "&h012"},            // 0x00000102: bytes 02 01 00 (the zero top byte dropped)
        {REG_DWORD, "305419896", true, "&h12345678"},  // 0x12345678: all four bytes kept
        {REG_DWORD, "16777216", true, "&h1000"},       // 0x01000000: a zero byte inside stays one digit
        {REG_DWORD, "-1", true, "&hFFFFFFFF"},
        {REG_SZ, "", false, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fx.core->registry.RegWriteValue(RegRoot::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Test"),
                                                    QStringLiteral("V"), c.type, QString::fromUtf8(c.stored))
                    || !c.found);
        QString value;
        EXPECT_EQ(GetKeyValue(fx.core->registry, QStringLiteral("SOFTWARE\\Test"), QStringLiteral("V"), value), c.found)
            << c.stored;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.stored;
    }
}

TEST_F(AboutDialogTest, TheViewerIsStartedFromTheRegistryOrItsAbsenceIsTold) {
    const QString folder = QDir(fx.dir.path()).filePath(QStringLiteral("msinfo"));
    struct Case {
        const char* name;
        std::function<QString()> setUp;  // the mark a started viewer leaves, or empty
    };
    // The order matters, because the cases share one folder: the one without the viewer must run
    // before the one that creates MSINFO32.EXE there. The last case names its script differently,
    // so the mark left by the case before it cannot satisfy it.
    const Case cases[] = {
        {"nothing in the registry", [] { return QString(); }},
        {"a path to a missing file",
         [&] {
             Set(kRegMsinfoPath, QDir(folder).filePath(QStringLiteral("gone")));
             return QString();
         }},
        {"a folder without the viewer",
         [&] {
             QDir().mkpath(folder);
             Set(kRegMsinfoFolder, folder);
             return QString();
         }},
        {"a folder with the viewer",
         [&] {
             Set(kRegMsinfoFolder, folder);
             return Viewer(folder, QStringLiteral("MSINFO32.EXE")) + QStringLiteral(".started");
         }},
        {"the path wins over the folder",
         [&] {
             Set(kRegMsinfoFolder, QDir(fx.dir.path()).filePath(QStringLiteral("nowhere")));
             Set(kRegMsinfoPath, Viewer(folder, QStringLiteral("viewer")));
             return QDir(folder).filePath(QStringLiteral("viewer.started"));
         }},
    };
    for (const Case& c : cases) {
        // The registry and the box list live as long as the fixture, so both values and the boxes
        // are reset before each case.
        Set(kRegMsinfoPath, QString());
        Set(kRegMsinfoFolder, QString());
        fx.box.shown.clear();
        const QString mark = c.setUp();
        QPointer<AboutDialog> about = new AboutDialog(*fx.core);
        about->show();
        QTest::mouseClick(about->cmdSysInfo, Qt::LeftButton);
        if (mark.isEmpty()) {
            // This has to be an ASSERT: front() below needs a non-empty list.
            ASSERT_EQ(fx.box.shown.size(), 1) << c.name;
            const MessageBoxRequest& box = fx.box.shown.front();
            EXPECT_EQ(box.text, QStringLiteral("System Information Is Unavailable At This Time")) << c.name;
            EXPECT_EQ(box.icon, MsgIcon::None);
            EXPECT_EQ(box.buttons, MsgButtons::OK);
            EXPECT_FALSE(box.title.has_value());
        } else {
            EXPECT_TRUE(fx.box.shown.isEmpty()) << c.name;
            EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(mark); })) << c.name;
        }
        about->close();
    }
}

}  // namespace
