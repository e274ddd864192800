/*
 * Appends time-stamped entries to a log file named after the week. LogInit fixes the file name,
 * and until it has run entries are dropped; the name does not follow the calendar until LogInit is
 * called again. LogWrite and LogWriteTraffic each check their own switch and pass the text to
 * Append, which adds time and thread number.
 */
#include "core/log.h"

#include "core/cp1252.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <qt_windows.h>
#endif

namespace {

// On Linux this is the kernel's thread number, the one that system tools show, not the pthread
// handle.
quint64 CurrentThreadId() {
#if defined(Q_OS_LINUX)
    return static_cast<quint64>(::gettid());
#elif defined(Q_OS_WIN)
    return static_cast<quint64>(::GetCurrentThreadId());
#else
    return static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
}

QString LogFileName(const QString& base, int week) {
    return base + QString::number(week) + QStringLiteral(".log");
}

}  // namespace

Log::Log(QString programFolder)
    : clock([] { return QDateTime::currentDateTime(); }),
      threadId([] { return CurrentThreadId(); }),
      programFolder_(std::move(programFolder)) {}

int Log::WeekNumber(const QDate& date) {
    return date.weekNumber();
}

void Log::LogInit(const QString& base) {
    gsLogFile = LogFileName(base, WeekNumber(clock().date()));
}

void Log::LogWrite(const QString& text) {
    if (gbUseLog == 0) return;
    Append(QLatin1Char(' ') + text);
}

// The traffic text starts on a line of its own below the time stamp, so its first line is not
// shifted.
void Log::LogWriteTraffic(const QString& text) {
    if (gbUseTrafficLog == 0) return;
    Append(QStringLiteral(" Network traffic\r\n") + text);
}

void Log::LogDeleteOld(const QString& base) {
    // The current and the previous week stay, so that a start early in a
    // week does not throw away what was written a few days ago.
    const int week = WeekNumber(clock().date());
    const int previous = week == 1 ? 53 : week - 1;
    const QString folder = FolderWithSeparator();
    // File names carry no year, so a file left in place would be continued by the same week a year
    // later. Removing a file that is not there just returns false.
    for (int i = 1; i <= 53; ++i) {
        if (i == week || i == previous) continue;
        QFile::remove(folder + LogFileName(base, i));
    }
}

// An empty folder stays empty, which makes the file name relative to the current directory; adding
// a separator would point to the root.
QString Log::FolderWithSeparator() const {
    if (programFolder_.isEmpty() || programFolder_.endsWith(QLatin1Char('/')) ||
        programFolder_.endsWith(QDir::separator()))
        return programFolder_;
    return programFolder_ + QDir::separator();
}

void Log::Append(const QString& afterThreadId) {
    // Logging runs inside handlers that have no failure trap of their own;
    // nothing that goes wrong here may reach them.
    try {
        const QDateTime now = clock();
        // The C locale keeps the format independent of the user's settings, and milliseconds are
        // padded to three digits: 7 becomes 007.
        const QString entry = QLatin1Char('[') +
                              QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                              QLatin1Char('.') +
                              QStringLiteral("%1").arg(now.time().msec(), 3, 10, QLatin1Char('0')) +
                              QStringLiteral("] ") + QString::number(threadId()) + afterThreadId +
                              QStringLiteral("\r\n");
        // Opened without the Text flag, so the CR LF in the entry is written unchanged on every
        // platform.
        QFile file(FolderWithSeparator() + gsLogFile);
        if (gsLogFile.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        file.write(ToCp1252(entry));
        file.close();
    } catch (...) {
    }
}
