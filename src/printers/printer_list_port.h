#pragma once
#include <QString>

class ReportList;
struct PrinterSlot;

// The printer list of the main window as the printer floor reaches it. The
// list and its display setters live above this floor (with the other main
// lists); they implement this.
class PrinterListPort {
public:
    virtual ~PrinterListPort() = default;
    // The list itself, for the steps that work on one row of it.
    virtual ReportList& printerList() = 0;
    // Appends the row of a printer and returns its position.
    virtual int SrvListAddPrinter(const PrinterSlot& slot) = 0;
    // Icon, colour and text of a printer's status cell; nothing without a row.
    virtual void SrvListSetPrinterStatus(qint32 id, const QString& key, const QString& text) = 0;
};
