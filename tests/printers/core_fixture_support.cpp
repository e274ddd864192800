/*
 * Builds the core context in the fixture's temporary folder, then starts logging and redirects
 * message boxes.
 */
#include "core_fixture_support.h"

#include <QDir>

CoreFixture::CoreFixture()
    : core(std::make_unique<CoreContext>(dir.path(), QDir(dir.path()).filePath(QStringLiteral("settings")))) {
    core->log.gbUseLog = 1;
    core->log.LogInit(QStringLiteral("QelServer"));
    core->g.gsAppTitle = Text(9003);
    core->messageBox = &box;
}
