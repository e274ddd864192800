#pragma once
#include "printers/printer_records.h"
#include "ui/main_window_services.h"

class ServerApp;
class frmSrvMain;

// What the window and its dialogs reach in the running server: the server
// object's parts behind the interfaces that the window declares.
class WindowServices : public MainWindowServices, public SettingsDialogServices, public PrinterDialogServices {
public:
    explicit WindowServices(ServerApp& server);
    // The pictures of the printer dialog come from the window's resources.
    void attachWindow(frmSrvMain& window) { window_ = &window; }

    // MainWindowServices
    JobStore& jobs() override;
    void SrvStopService() override;
    void SrvShowServiceStopped() override;
    SettingsDialogServices& settingsDialogServices() override { return *this; }
    PrinterDialogDeps printerDialogDeps() override;

    // SettingsDialogServices
    qint32 SrvGetServerPort() override;
    void SrvMainSaveSettings(qint32 autoStartService, qint32 startMinimized) override;
    bool MainInitTCP(qint32 port) override;
    void SrvMainSaveTCPSettings() override;
    void SrvSetSilentModeText() override;

    // PrinterDialogServices
    void SrvReadPrinterTypes(const std::function<void(const QVariant& id, const QVariant& name)>& row) override;
    std::optional<PrinterRecordFields> SrvPrinterReadRecord(qint32 id) override;
    qint32 SrvDBAddPrinter(const PrinterDialogValues& fields) override;
    qint32 SrvDBUpdatePrinter(qint32 slot, const PrinterDialogValues& fields) override;
    void SrvInitPrinterAfterConfig(qint32 slot) override;
    void SrvInitPrinterPassive(qint32 slot) override;
    QPixmap imlPicture32(qint32 position) override;

    // Printer > Delete.
    void SrvMainPrinterDelete();

private:
    // The printer list's row of a printer; -1 when it has none.
    int PrinterRow(qint32 slot) const;

    ServerApp& server_;
    PrinterRecords records_;
    frmSrvMain* window_ = nullptr;
};

// The window's commands that the server runs: the service button, Exit,
// Printer > Delete, Update and the serial printers' reconfiguration.
void ConnectWindowCommands(ServerApp& server, frmSrvMain& window, WindowServices& services);
