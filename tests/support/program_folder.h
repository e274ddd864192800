#pragma once
#include "kevradb/kevra_setup.h"

#include <QString>

// A program folder as the database tool makes it (demo rows and layouts),
// with its settings under settingsRoot; few hash rounds, so that it is quick.
inline void InstallProgramFolder(const QString& programFolder, const QString& settingsRoot) {
    kevrasetup::InstallOptions install;
    install.programFolder = programFolder;
    install.settingsRoot = settingsRoot;
    install.password = QStringLiteral("test-Pass-1");
    install.iterations = 1000;
    kevrasetup::Install(install);
}
