#include "server/server_app.h"

#include "core/strings.h"
#include "printers/vendor_qel_printer.h"

ServerApp::ServerApp(ServerOptions opts, QObject* parent)
    : QObject(parent),
      options(std::move(opts)),
      core(options.programFolder, options.settingsRoot),
      database(core),
      lists(core, printers),
      jobs(core, database, printers, lists.lvwJob),
      listener(core.log),
      protocol(core, printers, lists, database, jobs, listener),
      components(core, printers, database, lists,
                 options.factory ? options.factory : VendorQelPrinterFactory(core, options.api), options.api),
      poll(core, printers, components, lists, options.api) {
    listener.listenAddress = options.listenAddress;
    connect(&listener, &Listener::dataArrival, this,
            [this](const QString& data, qint16 index) { protocol.SrvHandleRequest(data, index); });
    connect(&components, &PrinterComponents::printJobFinished, this,
            &ServerApp::MainUpdatePrinterStatusAfterMPPrintJob);
    connect(&components, &PrinterComponents::checkFinished, this, &ServerApp::CheckFinished);
    // A job stored for a printer that waits for one goes at once, not at
    // its printer's next tick.
    connect(&lists.lvwJob, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!core.g.gbServiceStarted) return;
        for (int p = first; p <= last; ++p) {
            const qint32 slot = lists.lvwJob.printer(p);
            if (printers.SrvPrinterInUse(slot) && printers.gPrinterSlot[size_t(slot)].Status == PrinterStatus::Ready)
                DispatchSoon(slot);
        }
    });
    // Element 0 exists with the window; start-up adds the others.
    MakeJobTimer(0);
}

// The timer is created switched off; setJobTimer starts it. Calling this again for an element
// destroys its earlier timer along with the connection.
void ServerApp::MakeJobTimer(int element) {
    auto& timer = tmrJob[size_t(element)];
    timer = std::make_unique<QTimer>();
    timer->setInterval(kJobTimerIntervalMs);
    // The element is captured by value, and tmrJob_Timer adds one to it: element 0 serves slot 1.
    connect(timer.get(), &QTimer::timeout, this, [this, element] { tmrJob_Timer(qint16(element)); });
}

ServerApp::~ServerApp() = default;

QString ServerApp::T(qint32 id, const QString& args) { return core.texts.LangGetString(id, args); }

void ServerApp::setServiceEnabled(bool enabled) {
    serviceEnabled_ = enabled;
    core.controls->setServiceEnabled(enabled);
}
