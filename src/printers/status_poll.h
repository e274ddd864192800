#pragma once
#include "printers/vendor_jobs.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

class PrinterComponents;
class PrinterListPort;
class PrinterSlots;
struct CoreContext;
struct PrinterSlot;

// The status timer and the poll pass, the direct status check and the
// re-initialisation of a printer after its dialog was saved.
class StatusPoll : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The clock is the one the time rules read; without one, the local time.
    StatusPoll(CoreContext& core, PrinterSlots& printers, PrinterComponents& components, PrinterListPort& list,
               ComApiSource api, Clock clock = {}, QObject* parent = nullptr);

    // 60 s; switched on once by start-up.
    QTimer tmrStatus;
    // One poll pass (the timer's tick, start-up and the Update commands).
    void tmrStatus_Timer();
    void MainCheckPrinterStatus(PrinterSlot& slot);
    QString SrvMPCheck(PrinterSlot& slot);
    // row: the printer's position in the printer list.
    void SrvInitPrinterAfterConfig(PrinterSlot& slot, int row);
    void SrvInitPrinterPassive(PrinterSlot& slot, int row);

    // Seconds a Checking and a Working status may last before the poll
    // starts another check.
    static constexpr qint64 kCheckingLimitSeconds = 60;
    static constexpr qint64 kWorkingLimitSeconds = 120;

private:
    // The printer's row now: the list may have changed at a yield.
    int RowOf(const PrinterSlot& slot) const;
    void SetStatusCell(int row, const QString& key, const QString& text);
    void SelectRow(int row);
    QString T(qint32 id) const;

    CoreContext& core_;
    PrinterSlots& printers_;
    PrinterComponents& components_;
    PrinterListPort& list_;
    ComApiSource api_;  // called off the window's thread
    Clock clock_;
};
