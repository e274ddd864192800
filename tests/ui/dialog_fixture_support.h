#pragma once
#include "core/core_context.h"
#include "platform/comapi/comapi32.h"
#include "printers/vendor_jobs.h"
#include "support/log_entries.h"
#include "support/scripted_ports.h"
#include "support/wait_for.h"
#include "ui/settings_dialog.h"

#include <QApplication>
#include <QDir>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// The main window's controls as the dialogs switch them.
class RecordingControls : public MainControlsPort {
public:
    QList<bool> serviceEnabled;
    void setServiceCaption(const QString&) override {}
    void setServiceEnabled(bool enabled) override { serviceEnabled.append(enabled); }
    void setJobDeleteEnabled(bool) override {}
};

// A program folder with its own settings, the built-in texts, the title,
// logging on, scripted boxes and a recorded busy pointer; and a stand-in
// main window that owns the dialogs.
class DialogFixture {
public:
    DialogFixture();
    ~DialogFixture();

    QString Text(qint32 id) { return core->texts.LangGetString(id, QString()); }
    QStringList LogEntries() const { return ::LogEntries(QDir(dir.path()).filePath(core->log.gsLogFile)); }

    QTemporaryDir dir;
    std::unique_ptr<CoreContext> core;
    ScriptedMessageBox box;
    RecordingBusyPointer pointer;
    RecordingControls controls;
    QWidget owner;
};

// The vendor library for the dialogs' tests. The dialogs call it from a
// worker thread, so the calls are kept under a lock, with the thread each
// came from; Printer_Open can be held until released, to stand for a
// printer that takes its time. Every call succeeds unless told otherwise.
class SlowComApi {
public:
    SlowComApi();
    ~SlowComApi();

    ComApiSource source() const;
    QStringList calls() const;
    QList<std::thread::id> threads() const;

    std::atomic<bool> holdOpen{false};
    std::atomic<bool> openEntered{false};
    std::atomic<int32_t> openResult{1};
    std::atomic<int32_t> statusResult{0};

    void Record(const QString& call);
    static SlowComApi& current();

private:
    ComApiFunctions functions_{};
    mutable std::mutex mutex_;
    QStringList calls_;
    QList<std::thread::id> threads_;
};

// A click on a check or option box itself: such a box takes clicks on its
// indicator and text only.
void ClickBox(QWidget* box);

// The open dialog of the type, if any.
template <typename T>
T* VisibleDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Settings services that store nothing: port 20001, and a listener that never starts.
class NoSettings : public SettingsDialogServices {
public:
    qint32 SrvGetServerPort() override { return 20001; }
    void SrvMainSaveSettings(qint32, qint32) override {}
    bool MainInitTCP(qint32) override { return false; }
    void SrvMainSaveTCPSettings() override {}
    void SrvSetSilentModeText() override {}
};
