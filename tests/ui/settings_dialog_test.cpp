/*
 * Drives the settings dialog with clicks and keys against a fake server whose listener opens real
 * ports on the loopback address. What OK did is then read from the registry, the globals, the
 * message box and the fake's list of calls, where one comparison shows both which steps ran and in
 * what order. The stored port and the listening port are kept apart, because a failed change
 * closes the listener but leaves the stored port as it was. The dialog is deleted after it closes,
 * so tests hold it in a QPointer and wait for that to turn null.
 */
#include "ui/settings_dialog.h"

#include "core/settings_values.h"
#include "dialog_fixture_support.h"
#include "server/listener.h"
#include "support/free_port.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The server record and the listener behind the dialog: the port is a real
// listener on the loopback address, the record a stored port.
class FakeServer : public SettingsDialogServices {
public:
    // The address must be set before the first MainInitTCP, so that the tests listen on this
    // machine alone.
    explicit FakeServer(Log& log, CoreContext& core) : listener(log), core_(core) {
        listener.listenAddress = QHostAddress::LocalHost;
    }

    qint32 SrvGetServerPort() override { return storedPort; }
    void SrvMainSaveSettings(qint32 autoStartService, qint32 startMinimized) override {
        calls << QStringLiteral("SaveSettings %1 %2").arg(autoStartService).arg(startMinimized);
    }
    // The call is noted before the attempt, so ports that could not be opened are in the list as
    // well.
    bool MainInitTCP(qint32 port) override {
        calls << QStringLiteral("MainInitTCP %1").arg(port);
        return listener.MainInitTCP(port);
    }
    // Takes the port the listener really holds, not the one typed, so it belongs after a
    // MainInitTCP that succeeded.
    void SrvMainSaveTCPSettings() override {
        calls << QStringLiteral("SaveTCPSettings");
        storedPort = listener.LocalPort();
    }
    // The marker is redrawn from the switch, so it must already be set.
    void SrvSetSilentModeText() override { calls << QStringLiteral("Marker %1").arg(core_.g.gbSilentMode); }

    Listener listener;
    qint32 storedPort = 0;
    QStringList calls;

private:
    CoreContext& core_;
};

class SettingsDialogTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose, and the chosen number becomes the stored port. The dialog
    // thus starts with both in agreement, and OK without a new port has nothing to change.
    SettingsDialogTest() : server(fx.core->log, *fx.core) {
        EXPECT_TRUE(server.listener.MainInitTCP(0));
        server.storedPort = server.listener.LocalPort();
    }

    // The owner is passed as parent; showing the dialog disables it until the dialog is left.
    SettingsDialog* Open() {
        auto* dialog = new SettingsDialog(*fx.core, server, &fx.owner);
        dialog->showOwned();
        return dialog;
    }

    // Gives an empty text when the value was not written, which the tests use to show that nothing
    // was saved.
    QString Stored(const QString& name) {
        return fx.core->registry.RegReadValue(RegRoot::HKEY_CURRENT_USER, gsRegKeyServer, name);
    }

    // Selecting first makes the new keys replace the old port. The keys pass through the box's own
    // filter, which setText would bypass.
    void SetPort(SettingsDialog* dialog, const QString& port) {
        dialog->txtServerPort->selectAll();
        QTest::keyClicks(dialog->txtServerPort, port);
    }

    // Must stay before server, whose constructor takes the fixture's core.
    DialogFixture fx;
    FakeServer server;
};

TEST_F(SettingsDialogTest, LoadsTheCurrentValuesWithTranslatedCaptionsAndDisablesTheOwner) {
    Globals& g = fx.core->g;
    // Set before opening, since the dialog reads them when it loads.
    g.gbAutoStartLogon = 1;
    g.gbStartMinimized = 1;
    g.gbQuitQuestion = 0;
    fx.core->log.gbUseTrafficLog = 1;
    QPointer<SettingsDialog> dialog = Open();

    EXPECT_EQ(dialog->windowTitle(), g.gsAppTitle + QStringLiteral(" - ") + fx.Text(12104));
    EXPECT_EQ(dialog->chkUseTrafficLog->text(), fx.Text(12135));
    EXPECT_EQ(dialog->cmdCancel->text(), fx.Text(12113));
    EXPECT_EQ(dialog->txtServerPort->text(), QString::number(server.storedPort));
    const std::vector<std::pair<QCheckBox*, bool>> boxes{
        {dialog->chkAutoStart, true},      {dialog->chkAutoStartService, false}, {dialog->chkStartMinimized, true},
        {dialog->chkSilentMode, false},    {dialog->chkUseLog, true},            {dialog->chkUseTrafficLog, true},
        {dialog->chkQuitQuestion, false}};
    fx.core->log.gbUseLog = 1;  // the fixture logs; the box shows it
    for (auto [box, ticked] : boxes) EXPECT_EQ(box->isChecked(), ticked) << box->objectName().toStdString();
    EXPECT_FALSE(dialog->chkAutoStart->isEnabled());
    EXPECT_FALSE(fx.owner.isEnabled());
    // Focus may arrive only after some events have been handled. The automatic start box is
    // disabled and cannot take it, so the next box has it.
    ASSERT_TRUE(WaitFor([&] { return dialog->focusWidget() != nullptr; }));
    EXPECT_EQ(dialog->focusWidget(), dialog->chkAutoStartService);
    dialog->cmdCancel->click();
}

TEST_F(SettingsDialogTest, OkWithThePortUnchangedSavesEverySwitchAndLeavesTheListenerAlone) {
    fx.core->g.gbQuitQuestion = 1;
    QPointer<SettingsDialog> dialog = Open();
    const quint16 before = server.listener.LocalPort();
    ClickBox(dialog->chkSilentMode);
    ClickBox(dialog->chkAutoStartService);
    ClickBox(dialog->chkQuitQuestion);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);

    // Only the automatic service start was ticked, hence 1 0. Marker 1 shows that the silent
    // switch was already set when the marker was redrawn, and no MainInitTCP means the port was
    // not touched.
    EXPECT_EQ(server.calls, (QStringList{QStringLiteral("SaveSettings 1 0"), QStringLiteral("Marker 1")}));
    // Numbers are stored as decimal text filled up with zeros to ten digits.
    EXPECT_EQ(Stored(QStringLiteral("dwSilentMode")), QStringLiteral("0000000001"));
    EXPECT_EQ(Stored(QStringLiteral("dwQuitQuestion")), QStringLiteral("0000000000"));
    EXPECT_EQ(fx.core->g.gbSilentMode, 1);
    EXPECT_EQ(fx.core->g.gbQuitQuestion, 0);
    EXPECT_TRUE(server.listener.isListening());
    EXPECT_EQ(server.listener.LocalPort(), before);
    EXPECT_TRUE(fx.box.shown.isEmpty());
    EXPECT_TRUE(fx.controls.serviceEnabled.isEmpty());
    EXPECT_TRUE(fx.owner.isEnabled());
    EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(SettingsDialogTest, ANewPortThatListensIsRecordedAndAnnounced) {
    fx.core->g.gbSilentMode = 1;  // the port notices are shown all the same
    QPointer<SettingsDialog> dialog = Open();
    const quint16 port = FreePort();
    // The leading space is refused by the box, so the number alone is read.
    SetPort(dialog, QStringLiteral(" ") + QString::number(port));
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);

    EXPECT_EQ(server.listener.LocalPort(), port);
    EXPECT_EQ(server.storedPort, port);
    ASSERT_EQ(fx.box.shown.size(), 1);
    const MessageBoxRequest& box = fx.box.shown.front();
    EXPECT_EQ(box.text, QString::fromUtf8("TCP-porten ändrad!\r\rAlla klienters inställningar måste uppdateras!\r\r"
                                          "1. Starta Kevra - Inställningar och tryck på F5.\r"
                                          "    - inställningarna uppdateras automatiskt.\r\r"
                                          "2. Upprepa punkt 1 på samtliga arbetsstationer."));
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.title, fx.core->g.gsAppTitle);
    // The service may be started again after the change, but it is not started by it.
    EXPECT_EQ(fx.controls.serviceEnabled, QList<bool>{true});
    EXPECT_FALSE(fx.core->g.gbServiceStarted);
}

TEST_F(SettingsDialogTest, APortThatCannotListenKeepsTheStoredPortAndSaysSo) {
    QTcpServer taken;
    // Holds a port open for the whole test, so the dialog's attempt to listen on it must fail.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const qint32 old = server.storedPort;
    QPointer<SettingsDialog> dialog = Open();
    SetPort(dialog, QString::number(taken.serverPort()));
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);

    // The listener gave up its old port for the attempt, so nothing listens now, although the old
    // port is still the stored one.
    EXPECT_FALSE(server.listener.isListening());
    EXPECT_EQ(server.storedPort, old);
    EXPECT_FALSE(server.calls.contains(QStringLiteral("SaveTCPSettings")));
    ASSERT_EQ(fx.box.shown.size(), 1);
    EXPECT_EQ(fx.box.shown.front().text, fx.Text(12006));
    EXPECT_EQ(fx.box.shown.front().icon, MsgIcon::Exclamation);
    EXPECT_EQ(fx.controls.serviceEnabled, QList<bool>{false});

    // The old port is still the stored one, so giving it again changes nothing.
    server.calls.clear();
    dialog = Open();
    SetPort(dialog, QString::number(old));
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    // OK compares the typed port with the stored one and not with the listener, so no attempt is
    // made even though nothing is listening.
    EXPECT_FALSE(server.calls.join(QLatin1Char(',')).contains(QStringLiteral("MainInitTCP")));
    EXPECT_EQ(fx.box.shown.size(), 1);
}

TEST_F(SettingsDialogTest, EveryOtherWayOutSavesNothing) {
    const std::vector<std::pair<const char*, std::function<void(SettingsDialog*)>>> ways{
        {"Cancel", [](SettingsDialog* d) { QTest::mouseClick(d->cmdCancel, Qt::LeftButton); }},
        {"Escape in the port box", [](SettingsDialog* d) { QTest::keyClick(d->txtServerPort, Qt::Key_Escape); }},
        {"close box", [](SettingsDialog* d) { d->close(); }},
    };
    for (const auto& [name, leave] : ways) {
        QPointer<SettingsDialog> dialog = Open();
        // Two switches and the port are changed before leaving, so that anything saved by mistake
        // would show.
        ClickBox(dialog->chkSilentMode);
        ClickBox(dialog->chkStartMinimized);
        SetPort(dialog, QString::number(FreePort()));
        leave(dialog);
        EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); })) << name;
        EXPECT_TRUE(server.calls.isEmpty()) << name;
        EXPECT_TRUE(Stored(QStringLiteral("dwSilentMode")).isEmpty()) << name;
        EXPECT_EQ(fx.core->g.gbSilentMode, 0) << name;
        EXPECT_TRUE(fx.owner.isEnabled()) << name;
    }
}

TEST_F(SettingsDialogTest, ThePortBoxTakesFiveDigitsAndBackspace) {
    QPointer<SettingsDialog> dialog = Open();
    // The letter, the dot and the space are dropped one by one, leaving 123.
    SetPort(dialog, QStringLiteral("1a.2 3"));
    EXPECT_EQ(dialog->txtServerPort->text(), QStringLiteral("123"));
    QTest::keyClick(dialog->txtServerPort, Qt::Key_Backspace);
    EXPECT_EQ(dialog->txtServerPort->text(), QStringLiteral("12"));
    // The first five digits stay and the rest are refused, so 12345 remains.
    SetPort(dialog, QStringLiteral("1234567"));
    EXPECT_EQ(dialog->txtServerPort->text(), QStringLiteral("12345"));
    dialog->cmdCancel->click();
}

TEST_F(SettingsDialogTest, APortOutsideOneTo65535IsRefusedAndNothingIsSaved) {
    const QString notice = fx.Text(12006) + QStringLiteral("\r\rTCP-Port: 1 - 65535");
    // 0 and 65536 lie just outside the range, 00000 fills the box but is still zero, and 99999 is
    // the largest number it can hold.
    for (const char* typed : {"0", "00000", "65536", "99999"}) {
        server.calls.clear();
        fx.box.shown.clear();
        QPointer<SettingsDialog> dialog = Open();
        ClickBox(dialog->chkSilentMode);
        SetPort(dialog, QString::fromLatin1(typed));
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
        ASSERT_FALSE(dialog.isNull()) << typed;
        // The silent switch was clicked as well, so an empty list shows that the port is checked
        // before anything is saved.
        EXPECT_TRUE(server.calls.isEmpty()) << typed;
        EXPECT_TRUE(Stored(QStringLiteral("dwSilentMode")).isEmpty()) << typed;
        ASSERT_EQ(fx.box.shown.size(), 1) << typed;
        EXPECT_EQ(fx.box.shown.front().text, notice);
        EXPECT_EQ(fx.box.shown.front().icon, MsgIcon::Exclamation);
        EXPECT_EQ(dialog->focusWidget(), dialog->txtServerPort) << typed;
        // The refused number is left selected, so the next key replaces it.
        EXPECT_EQ(dialog->txtServerPort->selectedText(), QString::fromLatin1(typed));
        EXPECT_TRUE(server.listener.isListening());
        dialog->cmdCancel->click();
        EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    }
    // The highest port is one the listener is asked for.
    server.calls.clear();
    QPointer<SettingsDialog> dialog = Open();
    SetPort(dialog, QStringLiteral("65535"));
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    // Only the request is checked, not its result, as another program may hold this port.
    EXPECT_TRUE(server.calls.contains(QStringLiteral("MainInitTCP 65535")));
}

TEST_F(SettingsDialogTest, APortThatIsNoNumberCountsAsUnchanged) {
    for (const QString& pasted : {QString(), QStringLiteral("80x"), QStringLiteral("  ")}) {
        server.calls.clear();
        QPointer<SettingsDialog> dialog = Open();
        // setText goes past the key filter, as pasted text might, and so brings in texts that
        // cannot be typed.
        dialog->txtServerPort->setText(pasted);
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
        // The port is left alone but the switches are still saved, all of them off here.
        EXPECT_EQ(server.calls, (QStringList{QStringLiteral("SaveSettings 0 0"), QStringLiteral("Marker 0")}))
            << pasted.toStdString();
        EXPECT_TRUE(server.listener.isListening());
        EXPECT_TRUE(fx.box.shown.isEmpty());
    }
}

}  // namespace
