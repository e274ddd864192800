#pragma once
#include "printers/configuration.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class Database;
class PrinterListPort;
class PrinterSlots;
struct CoreContext;
struct PrinterSlot;

// A row of tbPrinter as the loader reads it: a field's value by name, from
// the printer recordset or from a snapshot.
using PrinterRow = std::function<QVariant(const QString& field)>;

// The stored fields of one tbPrinter row that the printer dialog shows; any
// may be null.
struct PrinterRecordFields {
    QVariant Name, PrinterTypeId, ConnectionUsed, Connection1, Connection2, NetConnectOnly;
    QVariant Strobe, Speed, Passive, CutterInstalled, DispensingFeed, ReverseFeed;
};

// The printers' rows in tbPrinter and the slots loaded from them.
//
// Every operation here is whole: it positions the printer recordset, edits
// and stores (or cancels) within one call, with no yield and no message box
// in between, so that no other handler finds the recordset moved or in edit.
class PrinterRecords {
public:
    PrinterRecords(CoreContext& core, Database& database, PrinterSlots& printers)
        : core_(core), database_(database), printers_(printers) {}

    // Loads the identity fields of a slot from a row; the status is left to
    // the caller. A null in Id, Name, PrinterTypeId or ConnectionUsed throws.
    void SrvPrinterReadRecord(PrinterSlot& slot, const PrinterRow& row);
    // A new row in the lowest free slot, loaded into that slot; its number.
    // No free slot throws Failure.
    qint32 SrvDBAddPrinter(const PrinterDialogValues& dialog);
    // Rewrites the row of printer editSlot and reloads that slot; the row's Id.
    // A missing row throws Failure.
    qint32 SrvDBUpdatePrinter(const PrinterDialogValues& dialog, qint32 editSlot);
    // Printer > Delete: asks, then deletes the printer selected in the list.
    void SrvMainPrinterDelete(PrinterListPort& list);
    // After a print: the printer now holds that template, so the next job with
    // it need not send the layout. Nothing when the printer has no record.
    void SrvDBSetCurrentTemplate(qint32 printerId, qint32 templateId);
    // A template has changed: every printer that holds it forgets it, so that
    // the next job for it sends the layout again.
    void SrvDBForgetTemplate(qint32 templateId);
    // The row of a printer for the printer dialog, copied out whole: the
    // dialog yields and shows boxes while it is open. None when there is no
    // such row.
    std::optional<PrinterRecordFields> DialogRecord(qint32 id);
    // The rows of "SELECT Id, Name FROM tbPrinterType ORDER BY Name", one
    // call of row per row; a failure part-way keeps the rows already given.
    // The rows are copied out before the first call, so row may yield.
    void PrinterTypes(const std::function<void(const QVariant& id, const QVariant& name)>& row);

private:
    // Writes the dialog's fields into the row in edit; the Id is the caller's.
    void WriteFields(const PrinterDialogValues& dialog);

    CoreContext& core_;
    Database& database_;
    PrinterSlots& printers_;
};
