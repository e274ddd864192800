#pragma once
#include "ui/printer_dialog.h"
#include "ui/settings_dialog.h"

class JobStore;

// What the main window's commands reach in the server behind the window; the
// object that owns both implements it. Work that belongs to the printer floor
// (printer deletion, the status poll, serial re-configuration) and the service
// command are not here: the window reports them as signals.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;
    // The queue whose rows the job list shows; the job-delete commands.
    virtual JobStore& jobs() = 0;
    // The settings command stops a running service itself: the job timers
    // off, then the stopped state shown (button, tray, status bar).
    virtual void SrvStopService() = 0;
    virtual void SrvShowServiceStopped() = 0;
    // What the settings dialog changes in the running server.
    virtual SettingsDialogServices& settingsDialogServices() = 0;
    // What a printer dialog works with.
    virtual PrinterDialogDeps printerDialogDeps() = 0;
};
