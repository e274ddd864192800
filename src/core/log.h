#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// The weekly log file "<base><ISO week>.log" in the program folder. The file
// is opened, appended to and closed for every entry so that other programs
// can read or move it while the server runs. A write that fails is dropped.
class Log {
public:
    explicit Log(QString programFolder);

    void LogInit(const QString& base);
    void LogWrite(const QString& text);
    void LogWriteTraffic(const QString& text);
    void LogDeleteOld(const QString& base);

    // ISO 8601 week number (1..53) of a date.
    static int WeekNumber(const QDate& date);

    qint32 gbUseLog = 0;
    qint32 gbUseTrafficLog = 0;
    QString gsLogFile;

    // Injected in tests; the real clock and thread id otherwise.
    std::function<QDateTime()> clock;
    std::function<quint64()> threadId;

    const QString& programFolder() const { return programFolder_; }

private:
    QString FolderWithSeparator() const;
    void Append(const QString& afterThreadId);

    QString programFolder_;
};
