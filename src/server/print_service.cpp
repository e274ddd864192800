// The print service (the flag and the five job timers), the dispatcher tick
// that hands a slot's first queued job to its component object, and the
// completion after the component reports the end of a print.
#include "core/db_failure.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "printers/printer_records.h"
#include "printers/vendor_jobs.h"
#include "server/server_app.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

void ServerApp::setJobTimer(int element, bool on) {
    QTimer* timer = tmrJob[size_t(element)].get();
    if (!timer) {
        // Switching on an element that start-up has not created (or that
        // shut-down has removed) is the failure of a missing control.
        if (on)
            throw Failure(340, QStringLiteral("Control array element '%1' doesn't exist").arg(element));
        return;
    }
    if (on)
        timer->start();
    else
        timer->stop();
}

bool ServerApp::SrvStartService() {
    try {
        for (int element = 0; element < kJobTimers; ++element) setJobTimer(element, true);
        return true;
    } catch (...) {
        core.log.LogWrite(QStringLiteral("SrvStartService failed. Error: ") + CaughtErrorText());
        return false;
    }
}

void ServerApp::SrvStopService() {
    for (int element = 0; element < kJobTimers; ++element) setJobTimer(element, false);
}

void ServerApp::SrvShowServiceStarted() {
    core.controls->setServiceCaption(T(12054));
    core.tray->STSetToolTip(T(12058, core.g.gsAppTitle));
    core.tray->STSetIcon(TrayPicture::ServiceStarted);
    lists.SrvSetServiceStatus(printers.gvStatusStarted);
}

void ServerApp::SrvShowServiceStopped() {
    core.controls->setServiceCaption(T(12053));
    core.tray->STSetToolTip(T(12057, core.g.gsAppTitle));
    core.tray->STSetIcon(TrayPicture::ServiceStopped);
    lists.SrvSetServiceStatus(printers.gvStatusStopped);
}

void ServerApp::cmdService_Click() {
    SetStatusBarText(core, T(10082), MousePointer::Hourglass);
    setServiceEnabled(false);
    Globals& g = core.g;
    if (g.gbServiceStarted) {
        SrvStopService();
        g.gbServiceStarted = false;
        SrvShowServiceStopped();
    } else if (SrvStartService()) {
        g.gbServiceStarted = true;
        SrvShowServiceStarted();
    } else {
        SrvStopService();
        g.gbServiceStarted = false;
        SrvShowServiceStopped();
        ShowUnlessSilent(core, T(12007) + QChar(13) + T(12008), MsgIcon::Information);
    }
    core.controls->setJobDeleteEnabled(!g.gbServiceStarted);
    SetStatusBarText(core, QString(), MousePointer::Default);
    // Also from the tray menu while no listener runs: from here on the
    // button is enabled.
    setServiceEnabled(true);
}

void ServerApp::CheckFinished(qint32 slot, bool ok) {
    if (slot < 1 || slot >= PrinterSlots::kUpperIndex) return;
    const quint64 failed = std::exchange(lastFailed_[size_t(slot)], 0);
    if (!ok) {
        // A printer that could not be reached may come back without the
        // layouts it held: its next print sends its own.
        layoutInDoubt_[size_t(slot)] = true;
        return;
    }
    if (failed != 0 && failedJobs_.contains(failed)) ++failedJobs_[failed].prints;
}

bool ServerApp::DispatchFirstJob(qint32 slot) {
    if (!printers.SrvPrinterInUse(slot)) return false;
    PrinterSlot& record = printers.gPrinterSlot[size_t(slot)];
    if (record.Status != PrinterStatus::Ready) return false;
    // A job that can never print is set aside (or its row dropped when its
    // record is gone), and the next one is looked at; each pass takes one
    // job out of the printer's queue, so this ends.
    for (;;) {
        const JobStore::QueuedJob first = jobs.FirstJobForPrinter(slot);
        const qint32 job = first.id;
        if (job < 1) return false;
        if (!SrvJobSeek(database, job)) {
            jobs.RemoveLostRow(first.serial);
            continue;
        }
        if (const auto failed = failedJobs_.constFind(first.serial);
            failed != failedJobs_.cend() && failed->prints >= kFailedPrintsBeforeAside) {
            jobs.SetJobAside(first.serial, failed->reason);
            failedJobs_.remove(first.serial);
            continue;
        }
        const QString text = database.rsJob->Field(QStringLiteral("Job")).toString();
        // The stored text is checked again: the template may have gone since
        // the job was accepted, and an add-in frame is stored unchecked.
        const StrFields fields(text, QStringLiteral("\t"));
        const qint32 templateId = NullToLong(fields.field(5), -1);
        QString unprintable;
        if (NullToLong(fields.field(4), -1) != slot) unprintable = T(12066);
        else if (fields.field(3) != QLatin1String("P")) unprintable = T(12070);
        else if (!SrvTemplateExists(database, templateId, NullToLong(fields.field(8), 0))) unprintable = T(12061);
        if (!unprintable.isEmpty()) {
            jobs.SetJobAside(first.serial, unprintable);
            continue;
        }
        if (record.Status != PrinterStatus::Ready) return false;
        printers.SrvPrinterSetStatus(record, PrinterStatus::Working, T(12077));
        lists.SrvListSetPrinterStatus(slot, printers.gvStatusWorking, T(12077));
        QelPrinter* object = components.MainSetQelPrinterRef(nullptr, slot);
        if (!object) throw Failure(91, QStringLiteral("Object variable or With block variable not set"));
        components.MainSetQelPrinterConnection(*object, record);
        MainSetQelPrinterJob(*object, templateId, job, text);
        if (layoutInDoubt_[size_t(slot)]) object->SendTemplate = true;
        // Its event comes later, from the event loop, never inside the start.
        const bool started = object->StartPrintJob();
        if (started) handedOver_[size_t(slot)] = first.serial;
        return started;
    }
}

void ServerApp::DispatchSoon(qint32 slot) {
    if (slot < 1 || slot >= PrinterSlots::kUpperIndex || dispatchSoon_[size_t(slot)]) return;
    dispatchSoon_[size_t(slot)] = true;
    QMetaObject::invokeMethod(
        this,
        [this, slot] {
            // A tick that ran meanwhile has done what this one would.
            if (!std::exchange(dispatchSoon_[size_t(slot)], false)) return;
            // An element that is off is in a tick or waits for a completion.
            const QTimer* timer = tmrJob[size_t(slot - 1)].get();
            if (core.g.gbServiceStarted && timer && timer->isActive()) tmrJob_Timer(qint16(slot - 1));
        },
        Qt::QueuedConnection);
}

void ServerApp::tmrJob_Timer(qint16 index) {
    const qint32 slot = index + 1;
    dispatchSoon_[size_t(slot)] = false;
    bool started = false;
    try {
        setJobTimer(index, false);
        started = DispatchFirstJob(slot);
    } catch (...) {
        core.log.LogWrite(QStringLiteral("JobTimer failed.  PId = ") + QString::number(slot) +
                          QStringLiteral(" Error: ") + CaughtErrorText());
    }
    // A started print leaves the element off until its completion.
    if (!started && core.g.gbServiceStarted) {
        try {
            setJobTimer(index, true);
        } catch (...) {
        }
    }
    QCoreApplication::processEvents();
}

void ServerApp::MainSetQelPrinterJob(QelPrinter& object, qint32 templateId, qint32 jobId, const QString& jobText) {
    object.TemplateId = templateId;
    object.JobId = jobId;
    object.JobText = jobText;
    qint32 current = 0;
    if (SrvPrinterSeek(database, object.PrinterId)) {
        DBRefreshRecordset(*database.rsPrinter);
        current = NullToLong(database.rsPrinter->Field(QStringLiteral("CurrentTemplateId")), 0);
    }
    object.SendTemplate = object.TemplateId != current;
}

void ServerApp::MainUpdatePrinterStatusAfterMPPrintJob(QelPrinter* object, qint32 slot) {
    Q_ASSERT(object && slot >= 1 && slot < PrinterSlots::kUpperIndex);
    try {
        object->SendTemplate = false;
        const QString result = object->Result();
        const bool ok = ResultTextIsOK(result);
        const QString message = ResultTextReason(result);
        PrinterSlot& record = printers.gPrinterSlot[size_t(slot)];
        const quint64 printed = std::exchange(handedOver_[size_t(slot)], 0);
        if (ok) {
            // A client may have deleted the job while it printed and sent the
            // same label again, which took the free Id: only the row handed
            // over goes, and a job deleted meanwhile deletes nothing.
            jobs.DeletePrintedJob(object->JobId, printed, object->JobText);
            failedJobs_.remove(printed);
            // The printer is Ready whether or not its record takes the
            // template; one that does not leaves the printer's layout in
            // doubt, and the next print sends its own.
            try {
                PrinterRecords(core, database, printers)
                    .SrvDBSetCurrentTemplate(object->PrinterId, object->TemplateId);
                layoutInDoubt_[size_t(slot)] = false;
            } catch (...) {
                layoutInDoubt_[size_t(slot)] = true;
                core.log.LogWrite(QStringLiteral("SrvDBSetCurrentTemplate failed. PId = ") +
                                  QString::number(object->PrinterId) + QStringLiteral(" Error: ") + CaughtErrorText());
            }
            printers.SrvPrinterSetStatus(record, PrinterStatus::Ready, T(12051));
            lists.SrvListSetPrinterStatus(slot, printers.gvStatusReady, T(12051));
        } else {
            // Whatever went wrong, the printer may not hold the layout it was
            // sent, or may have lost the one it had (switched off and on).
            layoutInDoubt_[size_t(slot)] = true;
            if (printed != 0) {
                lastFailed_[size_t(slot)] = printed;
                // Jobs deleted since they failed leave nothing behind here.
                failedJobs_.removeIf(
                    [this](const auto& failed) { return lists.lvwJob.positionOfSerial(failed.key()) < 0; });
                failedJobs_[printed].reason = message.isEmpty() ? printers.gvStatusError : message;
            }
            printers.SrvPrinterSetStatus(record, PrinterStatus::Error, message);
            lists.SrvListSetPrinterStatus(slot, printers.gvStatusError, message);
        }
    } catch (...) {
        core.log.LogWrite(QStringLiteral("MainUpdatePrinterStatusAfterMPPrintJob failed. PId = ") +
                          QString::number(slot) + QStringLiteral(" Error: ") + CaughtErrorText());
    }
    // The slot goes on ticking after a failure too, so that its queue is not
    // stuck behind one bad completion.
    if (core.g.gbServiceStarted) {
        try {
            setJobTimer(slot - 1, true);
            // A Ready printer with a job waiting takes it now, not a tick later.
            if (printers.gPrinterSlot[size_t(slot)].Status == PrinterStatus::Ready &&
                jobs.SrvJobFirstForPrinter(slot) > 0)
                DispatchSoon(slot);
        } catch (...) {
        }
    }
}
