#pragma once
#include "core/core_context.h"
#include "core/database.h"
#include "printers/slots.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"
#include "server/request_protocol.h"

#include <QHostAddress>
#include <QString>
#include <memory>

// The server's request road assembled without a window: the program folder's
// database, the printers of tbPrinter in their slots (Ready, or Passive when
// marked so), the stored jobs listed, the print service on.
class Harness {
public:
    Harness(const QString& programFolder, const QString& settingsRoot);
    ~Harness();

    // Opens the database and lists printers and jobs; false when the database
    // could not be opened (the reason is in the log).
    bool Open();
    // Listens on port, or on tbServer's port when port < 0; false after a
    // logged failure.
    bool Listen(qint32 port, const QHostAddress& address = QHostAddress::Any);

    CoreContext core;
    PrinterSlots printers;
    MainLists lists;
    Database database;
    JobStore jobs;
    Listener listener;
    RequestProtocol protocol;

private:
    void LoadPrinters();
};
