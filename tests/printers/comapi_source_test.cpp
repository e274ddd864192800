/*
 * Checks LoadedComApi both ways: with no library in the folder, a printer job must give an error
 * reply and one log entry, and with the library in place the function table must be complete.
 */
#include "printers/comapi_source.h"

#include "core_fixture_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(LoadedComApi, AMissingLibraryIsAFailureOfTheJobWithTheLoadersNumber) {
    CoreFixture f;
    // Making the object must not fail although the library is missing; the error has to come up
    // inside the job, where it becomes a reply and a log line.
    LoadedComApi api(f.dir.path());
    const QString result = VendorJobs(*f.core, api.source()).SrvMPClear(QStringLiteral("COM1:"), QString());
    EXPECT_TRUE(result.startsWith(QStringLiteral("ERR\tError: 53 File not found: "))) << result.toStdString();
    ASSERT_EQ(f.LogEntries().size(), 1);
    EXPECT_TRUE(f.LogEntries().first().startsWith(QStringLiteral("SrvMPClear failed. Error: 53 ")));
}

TEST(LoadedComApi, TheBuiltLibraryGivesAllTwelveFunctions) {
    // The tests are built into the program folder, beside the library.
    LoadedComApi api(QCoreApplication::applicationDirPath());
    const ComApiFunctions& f = api.functions();
    // Casting to one pointer type lets a single loop check functions of different signatures.
    const void* entries[] = {
        reinterpret_cast<const void*>(f.Printer_Open),           reinterpret_cast<const void*>(f.Printer_Close),
        reinterpret_cast<const void*>(f.Printer_GetStatus),      reinterpret_cast<const void*>(f.Printer_SetParameter),
        reinterpret_cast<const void*>(f.Printer_LockParameters), reinterpret_cast<const void*>(f.Printer_ServiceCommand),
        reinterpret_cast<const void*>(f.Printer_GetCounter),     reinterpret_cast<const void*>(f.Printer_SetCounter),
        reinterpret_cast<const void*>(f.Printer_Init),           reinterpret_cast<const void*>(f.Printer_SendLayout),
        reinterpret_cast<const void*>(f.Printer_SendVariable),   reinterpret_cast<const void*>(f.Printer_PrintLabel)};
    for (const void* entry : entries) EXPECT_NE(entry, nullptr);
    // The addresses are compared, so an equal but newly filled table would not pass.
    EXPECT_EQ(&api.functions(), &f) << "loaded once and kept";
}

}  // namespace
