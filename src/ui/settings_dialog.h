#pragma once
#include "ui/owned_dialog.h"

#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
struct CoreContext;

// What the settings dialog does to the running server besides its switches:
// the server record, the listener and the status bar's silent-mode marker.
class SettingsDialogServices {
public:
    virtual ~SettingsDialogServices() = default;
    // The stored port of the server record.
    virtual qint32 SrvGetServerPort() = 0;
    // Stores the two start options in the server record and sets their switches.
    virtual void SrvMainSaveSettings(qint32 autoStartService, qint32 startMinimized) = 0;
    // Closes the current listener and listens on port; true when it listens.
    virtual bool MainInitTCP(qint32 port) = 0;
    // Stores the listener's address and port and the computer name.
    virtual void SrvMainSaveTCPSettings() = 0;
    virtual void SrvSetSilentModeText() = 0;
};

// frmSrvAdj: the server's start options, switches and TCP port.
class SettingsDialog : public OwnedDialog {
    Q_OBJECT
public:
    // Loaded with the current values; show it with showOwned().
    SettingsDialog(CoreContext& core, SettingsDialogServices& services, QWidget* owner);

    QCheckBox* chkAutoStart;
    QCheckBox* chkAutoStartService;
    QCheckBox* chkStartMinimized;
    QCheckBox* chkSilentMode;
    QCheckBox* chkUseLog;
    QCheckBox* chkUseTrafficLog;
    QCheckBox* chkQuitQuestion;
    QLineEdit* txtServerPort;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    static constexpr qint32 kLowestPort = 1;
    static constexpr qint32 kHighestPort = 65535;
    static constexpr int kPortWidth = 5;

protected:
    void cmdCancel_Click() override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void cmdOK_Click();
    void ApplyPort(qint32 port);

    CoreContext& core_;
    SettingsDialogServices& services_;
    QGroupBox* Frame1;
    bool running_ = false;
};
