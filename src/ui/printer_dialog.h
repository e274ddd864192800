#pragma once
#include "printers/configuration.h"
#include "printers/printer_records.h"
#include "printers/vendor_jobs.h"
#include "ui/owned_dialog.h"

#include <QPixmap>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

class PrinterListPort;
class PrinterSlots;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct CoreContext;
struct PrinterSlot;

// The printer records, the list rows and the re-initialisation as the dialog
// reaches them. A failure is thrown as Failure.
class PrinterDialogServices {
public:
    virtual ~PrinterDialogServices() = default;
    // The rows of "SELECT Id, Name FROM tbPrinterType ORDER BY Name", one
    // call of row per row; a failure part-way keeps the rows already given.
    virtual void SrvReadPrinterTypes(const std::function<void(const QVariant& id, const QVariant& name)>& row) = 0;
    // The stored row of a printer (SrvPrinterSeek); none when there is none.
    virtual std::optional<PrinterRecordFields> SrvPrinterReadRecord(qint32 id) = 0;
    // Stores a new printer in the lowest free slot, loads the slot and adds
    // its list row; returns the slot.
    virtual qint32 SrvDBAddPrinter(const PrinterDialogValues& fields) = 0;
    // Rewrites the row of the printer in slot, reloads the slot and rewrites
    // its list row; returns the row's Id.
    virtual qint32 SrvDBUpdatePrinter(qint32 slot, const PrinterDialogValues& fields) = 0;
    // After a save: a status check (Ready or Error), or Passive.
    virtual void SrvInitPrinterAfterConfig(qint32 slot) = 0;
    virtual void SrvInitPrinterPassive(qint32 slot) = 0;
    // The large picture of image list position n (the type pictures are 1..9);
    // a null pixmap for a position without one.
    virtual QPixmap imlPicture32(qint32 position) = 0;
};

// What a printer dialog works with; all of it outlives the dialog.
struct PrinterDialogDeps {
    CoreContext& core;
    PrinterSlots& printers;
    PrinterListPort& list;
    PrinterDialogServices& services;
    ComApiSource api;  // the vendor library; called off the window's thread
};

// frmSrvPrinter: adds or changes a printer and runs the printer jobs on the
// connection being entered.
class PrinterDialog : public OwnedDialog {
    Q_OBJECT
public:
    // Printer > New: opens the dialog for a new printer, or shows notice 12028
    // when all slots are in use. Returns the open dialog, or null.
    static PrinterDialog* SrvPrinterNew(PrinterDialogDeps deps, QWidget* owner);
    // Printer > Change on the printer with that number (the hidden value of
    // the selected list row; -1 for none). Opens nothing for a printer that
    // is not in use, has no row, or is Working or Checking.
    static PrinterDialog* SrvPrinterEdit(PrinterDialogDeps deps, QWidget* owner, qint32 number);

    PrinterDialog(PrinterDialogDeps deps, QWidget* owner);

    // "1" a new printer, "2" a change.
    QString mode;
    // The slot of the printer open for a change; -1 for none.
    qint32 glEditPrinterSlot = -1;

    QLabel* picPrinterType;
    QLineEdit* txtPrinterName;
    QComboBox* cboPrinterType;
    std::array<QRadioButton*, 2> optConnection;
    QLabel* lblCOMPort;
    QComboBox* cboCOMPort;
    QLabel* lblCOMRate;
    QComboBox* cboCOMRate;
    QLabel* lblNetIP;
    QLineEdit* txtNetIP;  // user data: the address the printer has now
    QLabel* lblNetPort;
    QLineEdit* txtNetPort;
    QCheckBox* chkNetConnectOnly;
    QComboBox* cboAdjStrobe;
    QComboBox* cboAdjSpeed;
    QCheckBox* chkPassive;
    QPushButton* cmdAdvanced;  // user data: the advanced settings text
    QPushButton* cmdTestPrint;
    QPushButton* cmdClearMem;
    QPushButton* cmdCalibrate;
    QPushButton* cmdOK;
    QPushButton* cmdConfig;
    QPushButton* cmdCancel;

    QString txtNetIPUserData;
    QString cmdAdvancedUserData;

    void SrvPrinterShowRecord(const PrinterRecordFields& record);
    PrinterDialogValues Fields() const;

    static constexpr int kNameWidth = 25;
    static constexpr int kAddressWidth = 15;
    static constexpr int kPortWidth = 5;

protected:
    void cmdCancel_Click() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Load();
    void SrvPrinterFillPrinterType();
    void SrvPrinterEnableNetFields();
    void cboPrinterType_Click();
    void cmdOK_Click();
    // False when the save failed and the dialog stays open.
    bool SrvPrinterSaveDialog();
    void RunJob(QString (VendorJobs::*job)(const QString&, const QString&));
    void cmdConfig_Click();
    void cmdAdvanced_Click();
    void Notice(qint32 text, QWidget* focus);

    PrinterDialogDeps deps_;
    bool running_ = false;
};
