#pragma once
#include "core/globals.h"
#include "core/log.h"
#include "core/texts.h"
#include "core/window_ports.h"
#include "platform/registry/registry.h"

#include <QString>

// The foundation's state, owned by the application object (or by a test):
// one per program, created fresh, passed by reference to the modules above.
// The switches that belong to one module live with it (gbUseLog in Log,
// gsLanguage in Texts); the rest are in Globals.
struct CoreContext {
    explicit CoreContext(const QString& programFolder, const QString& settingsRoot = {})
        : programFolder(programFolder), log(programFolder), texts(programFolder),
          registry(settingsRoot) {}

    QString programFolder;
    Globals g;
    Log log;
    Texts texts;
    Registry registry;
    // Never null: the do-nothing forms until a window (or a test) sets its own.
    MessageBoxPort* messageBox = &NoMessageBoxPort();
    BusyPointerPort* busyPointer = &NoBusyPointerPort();
    TrayPort* tray = &NoTrayPort();
    WindowStatePort* window = &NoWindowStatePort();
    MainControlsPort* controls = &NoMainControlsPort();
};
