#include "app_fixture_support.h"

#include "tcp_client_support.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "platform/registry/registry.h"
#include "core/settings_values.h"
#include "core/texts.h"
#include "support/log_entries.h"
#include "support/program_folder.h"

#include <QDir>

// A refused start records nothing. An accepted one keeps the printer busy until the test calls
// Finish.
bool FakePrinter::StartPrintJob() {
    if (refuseStart || busy) return false;
    busy = true;
    starts.append({PrinterId, Port, TemplateId, JobId, JobText, SendTemplate});
    return true;
}

bool FakePrinter::StartCheck() {
    if (busy) return false;
    busy = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            busy = false;
            result = checkResult;
            emit MPCheckFinished();
        },
        Qt::QueuedConnection);
    return true;
}

void FakePrinter::Finish(const QString& text) {
    busy = false;
    result = text;
    emit MPPrintJobFinished();
}

AppFixture::AppFixture(const QList<qint32>& printers, const QList<qint32>& passive)
    : programFolder(dir.filePath(QStringLiteral("program"))), settingsRoot(dir.filePath(QStringLiteral("settings"))) {
    InstallProgramFolder(programFolder, settingsRoot);
    for (qint32 id : printers)
        Sql(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection2, Passive) "
                           "VALUES (?1, ?2, 1, 2, ?3, ?4)"),
            {id, QStringLiteral("Skrivare %1").arg(id), QStringLiteral("127.0.0.1#%1").arg(9100 + id),
             passive.contains(id) ? 1 : 0});
    SetUserSwitch(QStringLiteral("dwUseLog"), 1);

    options.programFolder = programFolder;
    options.settingsRoot = settingsRoot;
    options.programPath = QDir(programFolder).filePath(QStringLiteral("QelServer"));
    options.instanceLockFile = dir.filePath(QStringLiteral("QelServer.lock"));
    options.listenAddress = QHostAddress::LocalHost;
    options.port = 0;
    // Ownership goes to the caller. The bare pointer kept for Fake is valid only as long as that
    // printer lives, so not after Reset. The slot must be 0 to 5, the bounds of the array.
    options.factory = [this](qint32 slot) {
        auto printer = std::make_unique<FakePrinter>();
        fakes[size_t(slot)] = printer.get();
        return printer;
    };
}

void AppFixture::SetUserSwitch(const QString& name, qint32 value) {
    Registry(settingsRoot).RegWriteValue(RegRoot::HKEY_CURRENT_USER, gsRegKeyServer, name, REG_DWORD,
                                         QString::number(value));
}

void AppFixture::SetMachineValue(const QString& key, const QString& name, const QString& value) {
    Registry(settingsRoot).RegWriteValue(RegRoot::HKEY_LOCAL_MACHINE, key, name, REG_SZ, value);
}

void AppFixture::Sql(const QString& sql, const QVariantList& args) {
    db::Database::Open(QDir(programFolder).filePath(QStringLiteral("kevra.mdb")))->Execute(sql, args);
}

ServerApp& AppFixture::Make() {
    // The new server is built before the assignment destroys an earlier one, so call Reset first
    // when the two must not overlap.
    app = std::make_unique<ServerApp>(options);
    app->core.messageBox = &box;
    app->core.busyPointer = &pointer;
    app->core.tray = &tray;
    app->core.controls = &controls;
    app->core.window = &window;
    return *app;
}

// Failures are thrown because the ASSERT macros of the test library work only in functions
// returning void.
ServerApp& AppFixture::Started() {
    ServerApp& a = Make();
    if (a.Form_Load() != StartupEnd::Running) throw std::runtime_error("start-up did not run");
    const bool settled = WaitFor([&] {
        for (const PrinterSlot& slot : a.printers.gPrinterSlot)
            if (slot.InUse && slot.Status == PrinterStatus::Checking) return false;
        return true;
    });
    if (!settled) throw std::runtime_error("the first status checks did not end");
    return a;
}

QString AppFixture::Print(qint32 printer, qint32 templateId, const QString& workstation) {
    return QStringLiteral("KEVRA\t1.00\tP\t%1\t%2\t1\t%3\t0\t\t\tanna\tjob\t").arg(printer).arg(templateId).arg(workstation);
}

// Gives each job as id and workstation, such as 3:WS1. The workstation is field 6 counted from 0,
// where Print puts it.
QStringList AppFixture::StoredJobs() {
    auto rows = db::Database::Open(QDir(programFolder).filePath(QStringLiteral("kevra.mdb")))
                    ->OpenSnapshot(QStringLiteral("SELECT Id, Job FROM tbJob ORDER BY Id"));
    QStringList jobs;
    for (; !rows->Eof(); rows->MoveNext())
        jobs << rows->Field(QStringLiteral("Id")).toString() + QLatin1Char(':') +
                    rows->Field(QStringLiteral("Job")).toString().section(QLatin1Char('\t'), 6, 6);
    return jobs;
}

QStringList AppFixture::LogEntries() const { return LogEntriesIn(programFolder); }

QString AppFixture::Text(qint32 id, const QString& args) {
    return Texts(programFolder).LangGetString(id, args);
}
