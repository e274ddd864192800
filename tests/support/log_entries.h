#pragma once
#include "core/cp1252.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The entries of a log file without their time stamp and thread id; none
// when there is no such file.
inline QStringList LogEntries(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Entries end in CR LF; a failure line may hold a lone CR of its own.
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] \\d+ "));
    QStringList entries;
    for (QString entry : FromCp1252(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        entries.append(entry.remove(stamp));
    return entries;
}

// The entries of the server's log in a program folder, whatever week it was
// started in.
inline QStringList LogEntriesIn(const QString& folder) {
    const QStringList logs = QDir(folder).entryList({QStringLiteral("QelServer*.log")}, QDir::Files);
    return logs.isEmpty() ? QStringList() : LogEntries(QDir(folder).filePath(logs.first()));
}
