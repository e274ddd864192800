#pragma once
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

    StatusPoll(CoreContext& core, PrinterSlots& printers, PrinterComponents& components, PrinterListPort& list,
               Clock clock = {}, QObject* parent = nullptr);

    // 60 s; switched on once by start-up.
    QTimer tmrStatus;
    // One poll pass (the timer's tick, start-up and the Update commands).
    void tmrStatus_Timer();
    void MainCheckPrinterStatus(PrinterSlot& slot);
    QString SrvMPCheck(PrinterSlot& slot);
    // row: the printer's position in the printer list.
    void SrvInitPrinterAfterConfig(PrinterSlot& slot, int row);
    void SrvInitPrinterPassive(PrinterSlot& slot, int row);
};
