#pragma once
#include "printers/printer_list_port.h"
#include "printers/qel_printer.h"
#include "printers/vendor_jobs.h"

#include <QDateTime>
#include <QObject>
#include <array>
#include <functional>
#include <memory>

class Database;
class PrinterSlots;
struct CoreContext;
struct PrinterSlot;

// The five printer component objects (object N serves slot N), their
// creation, the loading of the printer slots from the database, the serial
// re-configuration and the two events of every object.
//
// The check-finished event applies the check result to the slot; the
// print-finished event is handed on as printJobFinished, which the print
// service connects to its completion.
class PrinterComponents : public QObject {
    Q_OBJECT
public:
    PrinterComponents(CoreContext& core, PrinterSlots& printers, Database& database, PrinterListPort& list,
                      QelPrinterFactory factory, ComApiSource api, QObject* parent = nullptr);
    ~PrinterComponents() override;

    // CreateQelPrinter1..CreateQelPrinter5 as one operation over n = 1..5.
    bool CreateQelPrinter(qint32 n);
    bool MainCreateQelPrinters();
    // The object of slot 1..5 (null while it does not exist); for any other
    // number, object unchanged.
    QelPrinter* MainSetQelPrinterRef(QelPrinter* object, qint32 slot) const;
    void MainSetQelPrinterConnection(QelPrinter& object, const PrinterSlot& record);
    // Loads every printer of tbPrinter into its slot and the printer list.
    void MainAddAndInitAllPrinters();
    void ReConfigCOMPrinters();
    // Shut-down: releases the five objects; a print or check in progress is
    // not finished (its event never comes), only its library call under way.
    void ReleaseAll();

    // The clock and the yield of the creation's retries; tests replace them.
    std::function<QDateTime()> clock;
    std::function<void()> yield;

signals:
    // The print started on object (slot 1..5) has ended; its Result holds the outcome.
    void printJobFinished(QelPrinter* object, qint32 slot);
    // A check of slot 1..5 has ended and its result is applied; not ok: the
    // printer is in trouble or out of reach (it may have been switched off
    // and on, and lost what it had stored).
    void checkFinished(qint32 slot, bool ok);

private:
    void Connect(QelPrinter& object, qint32 n);
    void Release(qint32 n);
    void ShowCreationFailure(const QString& message);
    void OnCheckFinished(qint32 n);
    void OnPrintJobFinished(qint32 n);

    CoreContext& core_;
    PrinterSlots& printers_;
    Database& database_;
    PrinterListPort& list_;
    QelPrinterFactory factory_;
    ComApiSource api_;  // called off the window's thread
    // mwqprPrinter1..5 at their slot numbers, children of this object;
    // index 0 stays empty.
    std::array<QelPrinter*, 6> mwqprPrinter_{};
};
