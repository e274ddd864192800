/*
 * Checks how the printer library is loaded from a folder: a good folder gives a table of entry
 * points that reach the library, and a bad one makes Load throw an error with a number and a
 * description. The bad folders are an empty one, one with a text file under the library's name,
 * and one whose library lacks an entry point.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/comapi/comapi_loader.h"
#include "support/printer_simulator.h"

TEST(ComApiLoader, ResolvesAllTwelveFunctionsOfTheBuiltLibrary) {
    const auto library = ComApiLibrary::Load(KevraBinDir());
    const ComApiFunctions& f = library->functions();
    const void* entries[] = {
        reinterpret_cast<const void*>(f.Printer_Open),
        reinterpret_cast<const void*>(f.Printer_Close),
        reinterpret_cast<const void*>(f.Printer_GetStatus),
        reinterpret_cast<const void*>(f.Printer_SetParameter),
        reinterpret_cast<const void*>(f.Printer_LockParameters),
        reinterpret_cast<const void*>(f.Printer_ServiceCommand),
        reinterpret_cast<const void*>(f.Printer_GetCounter),
        reinterpret_cast<const void*>(f.Printer_SetCounter),
        reinterpret_cast<const void*>(f.Printer_Init),
        reinterpret_cast<const void*>(f.Printer_SendLayout),
        reinterpret_cast<const void*>(f.Printer_SendVariable),
        reinterpret_cast<const void*>(f.Printer_PrintLabel)};
    for (const void* entry : entries) EXPECT_NE(entry, nullptr);
    // A call through the table reaches the library: an unknown handle is a general error.
    EXPECT_EQ(f.Printer_Close(12345), -1);
}

TEST(ComApiLoader, FailsWithANumberAndADescription) {
    QTemporaryDir empty;
    QTemporaryDir broken;
    QFile junk(broken.filePath(ComApiLibraryFileName()));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a shared library");
    // Closing flushes the text to disk; otherwise Load could meet an empty file.
    junk.close();

    struct Case {
        QString folder;
        int32_t number;
        QString descriptionPart;
    };
    // Each case must fail at a later stage than the one before it: finding the file, loading it,
    // then resolving its functions.
    const Case cases[] = {
        {empty.path(), ComApiLoadErrorNumber::FileNotFound, QStringLiteral("File not found")},
        {broken.path(), ComApiLoadErrorNumber::LoadFailed, QStringLiteral("Error in loading DLL")},
        {QStringLiteral(INCOMPLETE_COMAPI_DIR), ComApiLoadErrorNumber::EntryPointMissing,
         QStringLiteral("Printer_GetStatus")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        try {
            ComApiLibrary::Load(c.folder);
            // Reached only if Load did not throw. The failure is recorded without leaving the
            // loop, so the remaining folders are still tried.
            ADD_FAILURE() << "loaded";
        } catch (const ComApiLoadError& error) {
            EXPECT_EQ(error.number(), c.number);
            EXPECT_TRUE(error.description().contains(c.descriptionPart))
                << error.description().toStdString();
        }
    }
}
