#pragma once
#include "core/core_context.h"
#include "core/database.h"
#include "printer_fakes_support.h"
#include "printers/slots.h"
#include "server/job_store.h"
#include "server/main_lists.h"
#include "support/printer_slot.h"
#include "support/scripted_ports.h"
#include "ui/main_window.h"
#include "ui/main_window_services.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The server behind the window: a job store over the job list (on a database
// that is not open, so a deletion takes the row and logs the record's
// failure), the service stop written down, the settings dialog's server, whose
// every port listens, and the printer records of the dialog tests.
class FakeWindowServices : public MainWindowServices, public SettingsDialogServices {
public:
    FakeWindowServices(CoreContext& core, PrinterSlots& printers, MainLists& lists)
        : records(printers), core_(core), printers_(printers), database_(core),
          store_(core, database_, printers, lists.lvwJob), lists_(lists) {}

    JobStore& jobs() override { return store_; }
    void SrvStopService() override { calls << QStringLiteral("SrvStopService"); }
    void SrvShowServiceStopped() override { calls << QStringLiteral("SrvShowServiceStopped"); }
    SettingsDialogServices& settingsDialogServices() override { return *this; }
    PrinterDialogDeps printerDialogDeps() override {
        return {core_, printers_, lists_, records, []() -> const ComApiFunctions& {
                    static const ComApiFunctions none{};
                    return none;
                }};
    }

    qint32 SrvGetServerPort() override { return 20001; }
    void SrvMainSaveSettings(qint32, qint32) override {}
    bool MainInitTCP(qint32) override { return true; }
    void SrvMainSaveTCPSettings() override {}
    void SrvSetSilentModeText() override {}

    QStringList calls;
    FakeRecords records;

private:
    CoreContext& core_;
    PrinterSlots& printers_;
    Database database_;
    JobStore store_;
    MainLists& lists_;
};

// A main window over fresh lists, built as start-up builds it: status words,
// pictures, columns and panels from the window's own geometry, captions.
class MainWindowFixture {
public:
    MainWindowFixture() {
        core = std::make_unique<CoreContext>(dir.path(), dir.filePath(QStringLiteral("settings")));
        core->g.gsAppTitle = core->texts.LangGetString(9003, QString());
        printers.SrvInitStatusTexts(core->texts);
        core->messageBox = &box;
        core->busyPointer = &pointer;
        lists = std::make_unique<MainLists>(*core, printers);
        services = std::make_unique<FakeWindowServices>(*core, printers, *lists);
        window = std::make_unique<frmSrvMain>(*core, *lists, printers, *services);
        window->loadResources();
        const ListGeometry g = window->listGeometry();
        lists->SrvInitMainLists(g.printerListLeft, g.printerListWidth, g.jobListWidth, QStringLiteral("HOST7"));
        lists->SrvSetTrafficStatus(printers.gvTrafficNone);
        lists->SrvSetSilentModeText();
        window->SetCaptions();
    }

    // A job row as the job store lays it out.
    static JobRow jobRow(int id, const QString& name, int copies, int printer, const QString& printerName,
                         const QString& station) {
        JobRow r;
        r.id = id;
        r.printer = printer;
        r.copies = copies;
        r.printerText = printerName;
        r.jobName = name;
        r.workstation = station;
        return r;
    }

    static QImage pixels(const QVariant& picture) { return picture.value<QPixmap>().toImage(); }
    static QImage pixels(const QPixmap& picture) { return picture.toImage(); }
    static QImage pixels(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage(); }

    QTemporaryDir dir;
    std::unique_ptr<CoreContext> core;
    PrinterSlots printers;
    ScriptedMessageBox box;
    RecordingBusyPointer pointer;
    std::unique_ptr<MainLists> lists;
    std::unique_ptr<FakeWindowServices> services;
    std::unique_ptr<frmSrvMain> window;
};
