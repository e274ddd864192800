// Fuzzes the request handler with the server's real road behind it: a program
// folder made by the database tool (in memory-backed storage when there is
// one, so that the durable writes stay cheap), printers 1 Ready, 2 passive and
// 3 in a status the input chooses.
//
// Input: one byte of switches, then the arrivals, separated by 0xFF bytes.
//   bit 0  add-in frame input on
//   bit 1  print service stopped
//   bit 2-3  printer 3: Ready, Error, Checking after Error, Configuring
//   bit 4  arrivals alternate between client connections 1 and 2
#include "harness.h"

#include "core/cp1252.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct World {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> folder, settings;
    std::unique_ptr<Harness> harness;
};
World* gWorld = nullptr;

QString TempBase() { return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath(); }

void Build(int* argc, char*** argv) {
    gWorld = new World;
    gWorld->app = std::make_unique<QCoreApplication>(*argc, *argv);
    gWorld->folder = std::make_unique<QTemporaryDir>(TempBase() + QStringLiteral("/kevra-fuzz-XXXXXX"));
    gWorld->settings = std::make_unique<QTemporaryDir>(TempBase() + QStringLiteral("/kevra-fuzz-set-XXXXXX"));
    kevrasetup::InstallOptions install;
    install.programFolder = gWorld->folder->path();
    install.settingsRoot = gWorld->settings->path();
    install.iterations = 1000;
    kevrasetup::Install(install);
    db::Database::Open(gWorld->folder->filePath(QStringLiteral("kevra.mdb")))
        ->Execute(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Passive, "
                                 "CurrentTemplateId) VALUES (1, 'A', 1, 2, 0, 1), (2, 'B', 1, 2, 1, 2), "
                                 "(3, 'C', 1, 2, 0, 3)"));
    gWorld->harness = std::make_unique<Harness>(gWorld->folder->path(), gWorld->settings->path());
    if (!gWorld->harness->Open()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Build(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Harness& h = *gWorld->harness;
    const uint8_t switches = data[0];
    h.core.g.gbAddinScala = switches & 1;
    h.core.g.gbServiceStarted = (switches & 2) == 0;
    PrinterSlot& p3 = h.printers.gPrinterSlot[3];
    switch ((switches >> 2) & 3) {
    case 0: h.printers.SrvPrinterSetStatus(p3, PrinterStatus::Ready, QStringLiteral("Klar")); break;
    case 1: h.printers.SrvPrinterSetStatus(p3, PrinterStatus::Error, QStringLiteral(" Papper slut ")); break;
    case 2:
        h.printers.SrvPrinterSetStatus(p3, PrinterStatus::Error, QStringLiteral("Fel"));
        h.printers.SrvPrinterSetStatus(p3, PrinterStatus::Checking, QStringLiteral("Kontrollerar"));
        break;
    default: h.printers.SrvPrinterSetStatus(p3, PrinterStatus::Configuring, QStringLiteral("Konfigurerar")); break;
    }
    // Each input starts as freshly accepted connections would.
    for (QString& buffer : h.listener.gsClientBuffer) buffer.clear();

    qint16 index = 1;
    const uint8_t* piece = data + 1;
    const uint8_t* end = data + size;
    while (piece <= end) {
        const uint8_t* stop = piece;
        while (stop < end && *stop != 0xFF) ++stop;
        const QByteArray bytes(reinterpret_cast<const char*>(piece), stop - piece);
        h.protocol.SrvHandleRequest(FromCp1252(bytes), index);
        if (switches & 16) index = index == 1 ? 2 : 1;
        piece = stop + 1;
    }

    // The queue would grow without end over a run; empty it through the
    // configuration request itself now and then.
    if (h.lists.lvwJob.count() > 200) {
        h.core.g.gbAddinScala = 0;
        h.protocol.SrvHandleRequest(QStringLiteral("KEVRA\t1.00\tC\t\t\t\t\t\t\t\t3\t*\t*"), 32);
        if (h.lists.lvwJob.count() != 0) std::abort();
    }
    return 0;
}
