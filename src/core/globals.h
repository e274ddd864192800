#pragma once
#include <QString>

// The module-wide values that more than one part of the program reads. A
// switch is a 32-bit integer holding 0 or 1.
struct Globals {
    bool gbServiceStarted = false;
    QString gsAppTitle;
    QString gsProgramName;
    QString gsSettingsTitle;
    QString gsZemVersion = QStringLiteral("1.00");
    qint32 glCountryNo = 46;
    qint32 gbSilentMode = 0;
    qint32 gbQuitQuestion = 1;
    qint32 gbAutoStartService = 0;
    qint32 gbStartMinimized = 0;
    qint32 gbAutoStartLogon = 0;
    qint32 gbAddinScala = 0;
    // The most jobs the queue holds; a print request beyond it is not stored.
    qint32 glMaxQueuedJobs = 100000;
    QString gsExePath;
};
