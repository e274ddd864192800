/*
 * Builds a core over dir, points it at the fixture's message box and pointer, then fills the
 * printers and their status texts.
 */
#include "server_fixture_support.h"

#include <QDir>

ServerFixture::ServerFixture()
    : core(std::make_unique<CoreContext>(dir.path(), QDir(dir.path()).filePath(QStringLiteral("settings")))) {
    core->log.gbUseLog = 1;
    core->log.LogInit(QStringLiteral("QelServer"));
    core->g.gsAppTitle = Text(9003);
    core->messageBox = &box;
    core->busyPointer = &pointer;
    printers.MainInitPrinterArray();
    printers.SrvInitStatusTexts(core->texts);
}
