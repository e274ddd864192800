#include "server/server_app.h"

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
    // Element 0 exists with the window; start-up adds the others.
    tmrJob[0] = std::make_unique<QTimer>();
    tmrJob[0]->setInterval(kJobTimerIntervalMs);
    connect(tmrJob[0].get(), &QTimer::timeout, this, [this] { tmrJob_Timer(0); });
}

ServerApp::~ServerApp() = default;

QString ServerApp::T(qint32 id, const QString& args) { return core.texts.LangGetString(id, args); }

void ServerApp::setServiceEnabled(bool enabled) {
    serviceEnabled_ = enabled;
    core.controls->setServiceEnabled(enabled);
}
