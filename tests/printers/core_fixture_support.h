#pragma once
#include "core/core_context.h"
#include "support/log_entries.h"
#include "support/scripted_ports.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A fresh program folder with its own settings, the built-in texts, the
// program title, logging on and a scripted message box.
class CoreFixture {
public:
    CoreFixture();

    // The log's entries without their time stamp and thread id.
    QStringList LogEntries() const { return ::LogEntries(QDir(dir.path()).filePath(core->log.gsLogFile)); }
    QString Text(qint32 id) { return core->texts.LangGetString(id, QString()); }

    QTemporaryDir dir;
    std::unique_ptr<CoreContext> core;
    ScriptedMessageBox box;
};
