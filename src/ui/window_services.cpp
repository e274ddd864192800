/*
 * Carries the requests of the window and its dialogs to the server's database, listener, lists and
 * status poll. Most calls are passed straight on; saving a printer also brings its list row up to
 * date, and the printer checks first turn a slot number into the slot object and its row.
 * ConnectWindowCommands links the window's signals to the server's handlers.
 */
#include "ui/window_services.h"

#include "core/database.h"
#include "core/server_record.h"
#include "server/server_app.h"
#include "ui/main_window.h"

// Keeps references into the server, which must therefore outlive this object.
WindowServices::WindowServices(ServerApp& server)
    : server_(server), records_(server.core, server.database, server.printers) {}

JobStore& WindowServices::jobs() { return server_.jobs; }
void WindowServices::SrvStopService() { server_.SrvStopService(); }
void WindowServices::SrvShowServiceStopped() { server_.SrvShowServiceStopped(); }

PrinterDialogDeps WindowServices::printerDialogDeps() {
    // Passes this object as the dialog's services, so the dialog's saves and checks come back to
    // the methods below.
    return PrinterDialogDeps{server_.core, server_.printers, server_.lists, *this, server_.options.api};
}

// The leading :: selects the free function; without it the name would resolve to this method.
qint32 WindowServices::SrvGetServerPort() { return ::SrvGetServerPort(server_.database); }

void WindowServices::SrvMainSaveSettings(qint32 autoStartService, qint32 startMinimized) {
    ::SrvMainSaveSettings(server_.database, autoStartService, startMinimized);
}

bool WindowServices::MainInitTCP(qint32 port) { return server_.listener.MainInitTCP(port); }

void WindowServices::SrvMainSaveTCPSettings() {
    ::SrvMainSaveTCPSettings(server_.database, server_.listener.LocalIP(), server_.listener.LocalPort());
}

void WindowServices::SrvSetSilentModeText() { server_.lists.SrvSetSilentModeText(); }

void WindowServices::SrvReadPrinterTypes(const std::function<void(const QVariant&, const QVariant&)>& row) {
    records_.PrinterTypes(row);
}

std::optional<PrinterRecordFields> WindowServices::SrvPrinterReadRecord(qint32 id) { return records_.DialogRecord(id); }

qint32 WindowServices::SrvDBAddPrinter(const PrinterDialogValues& fields) {
    const qint32 slot = records_.SrvDBAddPrinter(fields);
    // Runs only after the store has succeeded, because a thrown failure skips it, and takes the
    // row from the slot just loaded.
    server_.lists.SrvListAddPrinter(server_.printers.gPrinterSlot[size_t(slot)]);
    return slot;
}

qint32 WindowServices::SrvDBUpdatePrinter(qint32 slot, const PrinterDialogValues& fields) {
    // PrinterRecords takes the fields before the slot, and the result is the row's Id, not the
    // slot number.
    const qint32 id = records_.SrvDBUpdatePrinter(fields, slot);
    server_.lists.SrvListUpdatePrinter(server_.printers.gPrinterSlot[size_t(slot)]);
    return id;
}

// Rows are tagged with the slot number as text, so slot 3 is found by the tag "3" wherever it
// stands in the list.
int WindowServices::PrinterRow(qint32 slot) const { return server_.lists.lvwPrinter.findByTag(QString::number(slot)); }

void WindowServices::SrvInitPrinterAfterConfig(qint32 slot) {
    // The slot is used directly as an index, so it must be a real one; -1 would turn into a huge
    // size_t.
    server_.poll.SrvInitPrinterAfterConfig(server_.printers.gPrinterSlot[size_t(slot)], PrinterRow(slot));
}

void WindowServices::SrvInitPrinterPassive(qint32 slot) {
    server_.poll.SrvInitPrinterPassive(server_.printers.gPrinterSlot[size_t(slot)], PrinterRow(slot));
}

QPixmap WindowServices::imlPicture32(qint32 position) {
    // Until attachWindow has been called there are no pictures, and the caller gets a null pixmap.
    return window_ ? window_->images().imlPicture32.picture(position) : QPixmap();
}

void WindowServices::SrvMainPrinterDelete() { records_.SrvMainPrinterDelete(server_.lists); }

void ConnectWindowCommands(ServerApp& server, frmSrvMain& window, WindowServices& services) {
    QObject::connect(&window, &frmSrvMain::serviceRequested, &server, &ServerApp::cmdService_Click);
    QObject::connect(&window, &frmSrvMain::exitRequested, &server, [&server] { server.Unload(UnloadMode::Program); });
    // The lambda holds services by reference, so services must live as long as the window can emit
    // this signal.
    QObject::connect(&window, &frmSrvMain::printerDeleteRequested, &server,
                     [&services] { services.SrvMainPrinterDelete(); });
    QObject::connect(&window, &frmSrvMain::updateAllRequested, &server.poll, &StatusPoll::tmrStatus_Timer);
    QObject::connect(&window, &frmSrvMain::reConfigCOMPrintersRequested, &server.components,
                     &PrinterComponents::ReConfigCOMPrinters);
}
