#pragma once
#include "printers/slots.h"

// A printer in use, as the printer list shows it.
inline PrinterSlot PrinterInUse(qint32 id, qint32 type, const QString& display) {
    PrinterSlot s;
    s.Id = id;
    s.PrinterTypeId = type;
    s.SetDisplayText(display);
    s.InUse = true;
    return s;
}
