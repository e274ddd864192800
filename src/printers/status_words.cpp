#include "core/texts.h"
#include "printers/slots.h"

// Kept apart from the slot table so that code using only the table does not
// need the string table linked in.
void PrinterSlots::SrvInitStatusTexts(Texts& texts) {
    const QString none;
    gvStatusWorking = texts.LangGetString(12078, none);
    gvStatusReady = texts.LangGetString(12079, none);
    gvStatusChecking = texts.LangGetString(12080, none);
    gvStatusConfiguring = texts.LangGetString(12081, none);
    gvStatusError = texts.LangGetString(12082, none);
    gvStatusPassive = texts.LangGetString(12083, none);
    gvStatusStarted = texts.LangGetString(12084, none);
    gvStatusStopped = texts.LangGetString(12085, none);
    gvTrafficJob = texts.LangGetString(12138, none);
    gvTrafficOther = texts.LangGetString(12139, none);
    gvTrafficNone = texts.LangGetString(12140, none);
    gvSilentModeText = texts.LangGetString(12141, none);
}
