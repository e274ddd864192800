/*
 * Picks the port and settings texts by connection kind: kind 1 splits "COM3:#9600" into "COM3:"
 * and "9600,n,8,1,x", while kind 2 puts "NETBOX:" before the whole text and leaves the settings
 * empty.
 */
#include "printers/connection_texts.h"

#include "core/strings.h"
#include "printers/slots.h"

namespace {
const QString kHash = QStringLiteral("#");
}

QString SlotPortText(const PrinterSlot& slot) {
    switch (slot.ConnectionUsed) {
    case 1: return TrimBlanks(StrGetField(slot.ConnectionText, kHash, 1));
    case 2: return QStringLiteral("NETBOX:") + slot.ConnectionText;
    default: return QString();
    }
}

QString SlotPortSettings(const PrinterSlot& slot) {
    if (slot.ConnectionUsed != 1) return QString();
    return QString(StrGetField(slot.ConnectionText, kHash, 2)).remove(QLatin1Char(' ')) +
           QStringLiteral(",n,8,1,x");
}
