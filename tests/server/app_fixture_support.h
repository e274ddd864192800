#pragma once
#include "server/server_app.h"
#include "support/scripted_ports.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <array>
#include <memory>

// A component object that prints nothing: it records what it was handed and
// reports the end of a print when the test says so.
class FakePrinter : public QelPrinter {
public:
    struct Start {
        qint32 printerId;
        QString port;
        qint32 templateId;
        qint32 jobId;
        QString jobText;
        bool sendTemplate;
    };
    QString Result() const override { return result; }
    // A check ends with checkResult (the printer ready unless a test says
    // otherwise), reported from the event loop.
    bool StartCheck() override;
    bool StartPrintJob() override;
    // Ends the running print with a result text.
    void Finish(const QString& text);

    QList<Start> starts;
    bool refuseStart = false;
    bool busy = false;
    QString result;
    QString checkResult = QStringLiteral("OK\t");
};

class RecordingTray : public TrayPort {
public:
    void STInit(const QString&) override { calls << QStringLiteral("init"); }
    void STSetToolTip(const QString& tip) override { this->tip = tip; }
    void STSetIcon(TrayPicture p) override { picture = p; }
    void STEnd() override { calls << QStringLiteral("end"); }
    QStringList calls;
    QString tip;
    TrayPicture picture = TrayPicture::ServiceStopped;
};

class RecordingControls : public MainControlsPort {
public:
    void setServiceCaption(const QString& c) override { caption = c; }
    void setServiceEnabled(bool e) override { serviceEnabled = e; }
    void setJobDeleteEnabled(bool e) override { jobDeleteEnabled = e; }
    QString caption;
    bool serviceEnabled = false;
    bool jobDeleteEnabled = false;
};

class RecordingWindow : public WindowStatePort {
public:
    WindowState windowState() const override { return state; }
    void setWindowState(WindowState s) override { state = s; }
    void showWindow() override {}
    void hideWindow() override { hidden = true; }
    void loadResources() override { calls << QStringLiteral("load"); }
    void SetCaptions() override { calls << QStringLiteral("captions"); }
    void unloadResources() override { calls << QStringLiteral("unload"); }
    ListGeometry listGeometry() const override { return {120, 9000, 9000}; }
    QStringList calls;
    WindowState state = WindowState::Normal;
    bool hidden = false;
};

// A program folder made by the database tool, with printers, settings of
// its own and logging on; the server object with fake component objects,
// listening on a free loopback port, and recording window interfaces.
class AppFixture {
public:
    // Printers 1 and 2 by default; those in passive are marked passive.
    explicit AppFixture(const QList<qint32>& printers = {1, 2}, const QList<qint32>& passive = {});

    // A user switch in the settings, before the server is made.
    void SetUserSwitch(const QString& name, qint32 value);
    void SetMachineValue(const QString& key, const QString& name, const QString& value);
    // Runs SQL on the database file (outside the server's connection).
    void Sql(const QString& sql, const QVariantList& args = {});

    // Builds the server object (again, after a Reset).
    ServerApp& Make();
    // Made and started up, with the first status poll's checks ended.
    ServerApp& Started();
    void Reset() { app.reset(); }

    QString Print(qint32 printer, qint32 templateId, const QString& workstation = QStringLiteral("WS1"));
    QStringList StoredJobs();
    QStringList LogEntries() const;
    QString Text(qint32 id, const QString& args = {});
    FakePrinter& Fake(qint32 slot) { return *fakes[size_t(slot)]; }

    QTemporaryDir dir;
    QString programFolder;
    QString settingsRoot;
    ServerOptions options;
    std::unique_ptr<ServerApp> app;
    std::array<FakePrinter*, 6> fakes{};
    ScriptedMessageBox box;
    RecordingBusyPointer pointer;
    RecordingTray tray;
    RecordingControls controls;
    RecordingWindow window;
};
