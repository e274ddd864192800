/*
 * Holds the printers in memory and records their status changes. Printer numbers index the table
 * directly, so the queries test for 1 to 5 first and answer false for anything else. The free-slot
 * search covers the same range, which leaves entries 0 and 6 unused by it.
 */
#include "printers/slots.h"

PrinterSlots::PrinterSlots(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return QDateTime::currentDateTime(); };
}

void PrinterSlots::MainInitPrinterArray() { gPrinterSlot.fill(PrinterSlot{}); }

bool PrinterSlots::SrvPrinterInUse(qint32 n) const {
    return n >= 1 && n < kUpperIndex && gPrinterSlot[static_cast<size_t>(n)].InUse;
}

bool PrinterSlots::SrvPrinterIsPassive(qint32 n) const {
    return n >= 1 && n < kUpperIndex && gPrinterSlot[static_cast<size_t>(n)].Passive;
}

void PrinterSlots::SrvPrinterSetStatus(PrinterSlot& slot, qint32 code, const QString& text) {
    // The old code and text are saved before they are overwritten, one step back only: going from
    // Ready to Checking to Error leaves Checking as the previous status.
    slot.PrevStatus = slot.Status;
    slot.PrevStatusText = slot.StatusText;
    slot.Status = code;
    slot.StatusText = text.left(PrinterSlot::kTextWidth);
    // The stamp is kept to the second: the poll measures whole seconds from it.
    QDateTime now = clock_();
    const QTime t = now.time();
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    slot.StatusTime = now;
}

qint32 PrinterSlots::SrvGetFreePrinterSlot() const {
    for (qint32 n = 1; n < kUpperIndex; ++n) {
        if (!gPrinterSlot[static_cast<size_t>(n)].InUse) return n;
    }
    return -1;
}

const QString& PrinterSlots::SrvStatusWord(qint32 code) const {
    switch (code) {
    case PrinterStatus::Working: return gvStatusWorking;
    case PrinterStatus::Ready: return gvStatusReady;
    case PrinterStatus::Checking: return gvStatusChecking;
    case PrinterStatus::Configuring: return gvStatusConfiguring;
    case PrinterStatus::Passive: return gvStatusPassive;
    default: return gvStatusError;
    }
}
