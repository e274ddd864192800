// The quit guard and the shut-down in its fixed order.
#include "core/db_failure.h"
#include "core/helpers.h"
#include "server/server_app.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// A number as the original run-time printed it: a leading blank for a
// number that is not negative.
QString Signed(qint32 n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

}  // namespace

bool ServerApp::SrvPreUnload(bool forced) {
    SetStatusBarText(core, T(10082), MousePointer::Hourglass);
    if (forced) return true;
    const Globals& g = core.g;
    auto refuse = [&](const QString& text) {
        SetStatusBarText(core, QString(), MousePointer::Default);
        MessageBoxRequest box;
        box.text = text;
        box.icon = MsgIcon::Information;
        box.title = g.gsAppTitle;
        core.messageBox->MsgBox(box);
        return false;
    };
    auto printing = [&] {
        for (qint32 n = 1; n < PrinterSlots::kUpperIndex; ++n)
            if (printers.SrvPrinterInUse(n) && printers.gPrinterSlot[size_t(n)].Status == PrinterStatus::Working)
                return true;
        return false;
    };
    const QString printingNotice = T(12021) + QChar(13) + T(12022);
    if (bStartingUp) return refuse(T(12020));
    if (printing()) return refuse(printingNotice);
    if (g.gbQuitQuestion) {
        SetStatusBarText(core, QString(), MousePointer::Default);
        MessageBoxRequest box;
        box.text = T(12023, g.gsAppTitle);
        box.buttons = MsgButtons::OKCancel;
        box.icon = MsgIcon::Question;
        box.defaultButton = 1;
        box.title = g.gsAppTitle;
        if (core.messageBox->MsgBox(box) != MsgAnswer::OK) return false;
        // The question let the dispatcher run: a print that started while it
        // was shown would be cut off (and its label printed again at the next
        // start).
        if (printing()) return refuse(printingNotice);
        SetStatusBarText(core, T(10082), MousePointer::Hourglass);
    }
    return true;
}

// Each guarded case assigns cancel as its last act, so an error on the way leaves it false: the
// error is logged and the unload goes ahead.
bool ServerApp::Form_QueryUnload(qint16 unloadMode) {
    bool cancel = false;
    try {
        switch (unloadMode) {
        case UnloadMode::Close:
            // The close box hides a window in its normal state to the tray;
            // the program goes on in every state.
            if (core.window->windowState() == WindowState::Normal) core.window->hideWindow();
            cancel = true;
            break;
        case UnloadMode::Program:
            cancel = !SrvPreUnload(false);
            break;
        case UnloadMode::SessionEnd:
        case UnloadMode::ForcedQuit:
        case 4:
        case 5:
            cancel = !SrvPreUnload(true);
            break;
        default:
            break;
        }
    } catch (...) {
        core.log.LogWrite(QStringLiteral("frmSrvMain  - Form_QueryUnload - ERROR ") + Signed(cancel ? -1 : 0) +
                          QStringLiteral(", ") + Signed(unloadMode) + CaughtErrorDescription());
    }
    return cancel;
}

void ServerApp::Unload(qint16 unloadMode) {
    if (unloading_) return;
    if (!shutDownReady_ && (unloadMode == UnloadMode::SessionEnd || unloadMode == UnloadMode::ForcedQuit)) {
        EndQuietly();
        return;
    }
    if (!Form_QueryUnload(unloadMode)) Form_Unload();
}

void ServerApp::WaitForPrintsInHand() {
    auto inHand = [this] {
        return std::any_of(handedOver_.begin(), handedOver_.end(), [](quint64 serial) { return serial != 0; });
    };
    if (!inHand()) return;
    // The service is stopped, so a completion hands over nothing more; each
    // one comes as an event and wakes the wait, and so does the deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(printsInHandWaitMs);
    while (inHand() && deadline.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ServerApp::Form_Unload() {
    // A quit that arrives while the shut-down yields must not run it twice.
    if (unloading_) return;
    unloading_ = true;
    auto step = [](auto&& action) {
        try {
            action();
        } catch (...) {
        }
    };
    step([&] {
        if (core.g.gbServiceStarted) cmdService_Click();
    });
    step([&] { WaitForPrintsInHand(); });
    step([&] { core.window->unloadResources(); });
    step([&] {
        for (int element = 1; element < kJobTimers; ++element) tmrJob[size_t(element)].reset();
        tmrJob[0]->stop();
        poll.tmrStatus.stop();
    });
    step([&] { components.ReleaseAll(); });
    // A printed job whose record could not be deleted gets a last try, so
    // that it is not printed again at the next start.
    step([&] { jobs.RetryPrintedJobs(); });
    step([&] { database.SrvCloseDatabases(); });
    step([&] { core.tray->STEnd(); });
    step([&] { core.log.LogWrite(QStringLiteral("QelServer terminated.")); });
    unloaded_ = true;
    instanceLock_.reset();
    emit ended(startupFailed_ ? 1 : 0);
}
