/*
 * Loads the vendor library from a given folder and fills a table of function pointers from its
 * exported names. Load wraps the QLibrary in a ComApiLibrary before it resolves the names, so a
 * throw at a missing name destroys that object and unloads the library. Each failure leaves as a
 * ComApiLoadError whose number tells the stage.
 */
#include "platform/comapi/comapi_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString ComApiLibraryFileName() {
#if defined(_WIN32)
    return QStringLiteral("comapi32.dll");
#else
    return QStringLiteral("libcomapi32.so");
#endif
}

namespace {
template <typename Function>
void Resolve(QLibrary& library, const char* name, Function& slot) {
    // The name alone is looked up; the cast below takes its type from the slot, so the table's
    // declarations must match the exports exactly.
    QFunctionPointer address = library.resolve(name);
    if (!address)
        throw ComApiLoadError(ComApiLoadErrorNumber::EntryPointMissing,
                              QStringLiteral("Can't find DLL entry point %1 in %2")
                                  .arg(QLatin1String(name), library.fileName()));
    slot = reinterpret_cast<Function>(address);
}
}  // namespace

ComApiLibrary::ComApiLibrary(std::unique_ptr<QLibrary> library) : library_(std::move(library)) {}

// Destroying a QLibrary does not unload it, so the unload is explicit. Pointers copied out of the
// table must not be called afterwards.
ComApiLibrary::~ComApiLibrary() { library_->unload(); }

QString ComApiLibrary::filePath() const { return library_->fileName(); }

std::unique_ptr<ComApiLibrary> ComApiLibrary::Load(const QString& folder) {
    const QString path = QDir(folder).absoluteFilePath(ComApiLibraryFileName());
    // Checked ahead of load() so that a missing file gives 53 rather than 48. A folder of that
    // name counts as missing too.
    if (!QFileInfo(path).isFile())
        throw ComApiLoadError(ComApiLoadErrorNumber::FileNotFound,
                              QStringLiteral("File not found: %1").arg(path));
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load())
        throw ComApiLoadError(ComApiLoadErrorNumber::LoadFailed,
                              QStringLiteral("Error in loading DLL %1: %2")
                                  .arg(path, library->errorString()));
    std::unique_ptr<ComApiLibrary> loaded(new ComApiLibrary(std::move(library)));
    QLibrary& lib = *loaded->library_;
    ComApiFunctions& f = loaded->functions_;
    Resolve(lib, "Printer_Open", f.Printer_Open);
    Resolve(lib, "Printer_Close", f.Printer_Close);
    Resolve(lib, "Printer_GetStatus", f.Printer_GetStatus);
    Resolve(lib, "Printer_SetParameter", f.Printer_SetParameter);
    Resolve(lib, "Printer_LockParameters", f.Printer_LockParameters);
    Resolve(lib, "Printer_ServiceCommand", f.Printer_ServiceCommand);
    Resolve(lib, "Printer_GetCounter", f.Printer_GetCounter);
    Resolve(lib, "Printer_SetCounter", f.Printer_SetCounter);
    Resolve(lib, "Printer_Init", f.Printer_Init);
    Resolve(lib, "Printer_SendLayout", f.Printer_SendLayout);
    Resolve(lib, "Printer_SendVariable", f.Printer_SendVariable);
    Resolve(lib, "Printer_PrintLabel", f.Printer_PrintLabel);
    return loaded;
}
