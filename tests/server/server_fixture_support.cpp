#include "server_fixture_support.h"

#include "core/cp1252.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

QStringList ServerFixture::LogEntries() const {
    QFile file(QDir(dir.path()).filePath(core->log.gsLogFile));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString all = FromCp1252(file.readAll());
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] \\d+ "));
    QStringList entries;
    for (QString entry : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) entries.append(entry.remove(stamp));
    return entries;
}
