#pragma once
#include <QString>

struct PrinterSlot;

// The port and settings texts of a slot's stored connection, as the vendor
// library and the component take them: serial "COM1:" and "9600,n,8,1,x",
// network "NETBOX:<ip>#<port>" and an empty text. Neither carries blanks.
// For any other kind of connection both are empty; callers that must leave a
// component's connection alone then test the kind themselves.
QString SlotPortText(const PrinterSlot& slot);
QString SlotPortSettings(const PrinterSlot& slot);
