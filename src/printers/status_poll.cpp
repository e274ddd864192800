// Stand-in until the printer component work lands: the status timer exists
// and a poll pass does nothing.
#include "printers/status_poll.h"

StatusPoll::StatusPoll(CoreContext&, PrinterSlots&, PrinterComponents&, PrinterListPort&, Clock, QObject* parent)
    : QObject(parent) {
    tmrStatus.setInterval(60000);
    connect(&tmrStatus, &QTimer::timeout, this, &StatusPoll::tmrStatus_Timer);
}

void StatusPoll::tmrStatus_Timer() {}
void StatusPoll::MainCheckPrinterStatus(PrinterSlot&) {}
QString StatusPoll::SrvMPCheck(PrinterSlot&) { return {}; }
void StatusPoll::SrvInitPrinterAfterConfig(PrinterSlot&, int) {}
void StatusPoll::SrvInitPrinterPassive(PrinterSlot&, int) {}
