#pragma once
#include "ui/owned_dialog.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
struct CoreContext;

// The advanced settings text of a printer: "cutter;dispensing feed;reverse
// feed", each a whole number (cutter 1 or 0, feeds in tenths of a millimetre).
// A missing, empty or unreadable field stands for 0, 60 and 0.

// frmSrvPrinterAdvanced: edits the advanced settings text of the printer
// dialog, which stays disabled while this is open.
class PrinterAdvancedDialog : public OwnedDialog {
    Q_OBJECT
public:
    PrinterAdvancedDialog(CoreContext& core, QWidget* printerDialog);

    // Shows the three values of an advanced settings text.
    void SrvPrinterAdvancedShow(const QString& text);

    QComboBox* cboCutterInstalled;
    QLineEdit* txtDispensingFeed;
    QLineEdit* txtReverseFeed;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    static constexpr int kFeedWidth = 3;

signals:
    // The edited text, on OK; the dialog closes right after.
    void saved(const QString& text);

protected:
    void cmdCancel_Click() override;

private:
    void cmdOK_Click();
    // The advanced settings text of the dialog's values.
    QString SrvPrinterAdvancedSave() const;

    CoreContext& core_;
    bool running_ = false;
};
