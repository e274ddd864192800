#pragma once
#include "platform/registry/registry.h"

#include <QString>

struct CoreContext;

// The registry keys of the program.
inline const QString gsRegKeySuite = QStringLiteral("SOFTWARE\\Dralo\\Kevra");
inline const QString gsRegKeyServer = QStringLiteral("SOFTWARE\\Dralo\\Kevra\\QelServer");
inline const QString gsRegKeyRun = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

// One registry value the program reads or writes. The default is what an
// empty, missing or unreadable value gives; the Run value has none.
struct SettingsValue {
    RegRoot root;
    QString key;
    QString name;
    qint32 type;
    QString defaultValue;
};

inline const SettingsValue kRegLanguage{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeySuite,
                                        QStringLiteral("tLanguage"), REG_SZ, QStringLiteral("SE")};
inline const SettingsValue kRegCountryNo{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeySuite,
                                         QStringLiteral("dwCountryNo"), REG_DWORD, QStringLiteral("46")};
inline const SettingsValue kRegAddinScala{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyServer,
                                          QStringLiteral("dwAddinScala"), REG_DWORD, QStringLiteral("0")};
// The bound on queued jobs; a number below 1 gives the default.
inline const SettingsValue kRegMaxQueuedJobs{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyServer,
                                             QStringLiteral("dwMaxQueuedJobs"), REG_DWORD,
                                             QStringLiteral("100000")};
inline const SettingsValue kRegSilentMode{RegRoot::HKEY_CURRENT_USER, gsRegKeyServer,
                                          QStringLiteral("dwSilentMode"), REG_DWORD, QStringLiteral("0")};
inline const SettingsValue kRegUseLog{RegRoot::HKEY_CURRENT_USER, gsRegKeyServer,
                                      QStringLiteral("dwUseLog"), REG_DWORD, QStringLiteral("0")};
inline const SettingsValue kRegUseTrafficLog{RegRoot::HKEY_CURRENT_USER, gsRegKeyServer,
                                             QStringLiteral("dwUseTrafficLog"), REG_DWORD,
                                             QStringLiteral("0")};
inline const SettingsValue kRegQuitQuestion{RegRoot::HKEY_CURRENT_USER, gsRegKeyServer,
                                            QStringLiteral("dwQuitQuestion"), REG_DWORD,
                                            QStringLiteral("1")};
inline const SettingsValue kRegRunQelServer{RegRoot::HKEY_LOCAL_MACHINE, gsRegKeyRun,
                                            QStringLiteral("QelServer"), REG_SZ, QString()};
// Where the system-information viewer is (the About box).
inline const SettingsValue kRegMsinfoPath{RegRoot::HKEY_LOCAL_MACHINE,
                                          QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                                          QStringLiteral("PATH"), REG_SZ, QString()};
inline const SettingsValue kRegMsinfoFolder{RegRoot::HKEY_LOCAL_MACHINE,
                                            QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                                            QStringLiteral("MSINFO"), REG_SZ, QString()};

// The start-up readings. Each reads ctx.registry once and sets its switch or
// value in ctx; nothing here fails: an unusable reading gives the default.

// texts.gsLanguage: "tLanguage" in upper case; empty gives "SE".
void SettingsReadLanguage(CoreContext& ctx);
// g.glCountryNo: "dwCountryNo"; not a 32-bit signed number gives 46.
void SettingsReadCountryNo(CoreContext& ctx);
// g.gbAutoStartLogon: 1 when the Run value "QelServer" or the program of
// the XDG autostart entry (SettingsAutostartProgram) is g.gsExePath, letter
// case ignored. Needs g.gsExePath built first.
void SettingsReadAutoStartLogon(CoreContext& ctx);

// The desktop's start at log-in: the entry qelserver.desktop in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart), else
// in the system's ($XDG_CONFIG_DIRS/autostart, /etc/xdg/autostart). It is
// the program's menu entry, copied there.
inline const QString kAutostartEntryName = QStringLiteral("qelserver.desktop");
// The program that entry starts (first word of Exec, unquoted); empty when
// there is none or it is switched off (Hidden=true,
// X-GNOME-Autostart-enabled=false).
QString SettingsAutostartProgram();
// g.gbSilentMode, log.gbUseLog, log.gbUseTrafficLog, g.gbQuitQuestion, in
// that order.
void SettingsReadUserSwitches(CoreContext& ctx);
// g.gbAddinScala.
void SettingsReadAddinScala(CoreContext& ctx);
// g.glMaxQueuedJobs: "dwMaxQueuedJobs"; missing or below 1 gives 100,000.
void SettingsReadMaxQueuedJobs(CoreContext& ctx);

// A switch value: the reading as a number (the value's default when it is
// not one), and 1 when that number is greater than 0, else 0.
qint32 SettingsReadSwitch(const Registry& registry, const SettingsValue& value);

// The four per-user switches as the settings dialog's check boxes hold them.
struct UserSwitches {
    qint32 silentMode = 0;
    qint32 useLog = 0;
    qint32 useTrafficLog = 0;
    qint32 quitQuestion = 1;
};

// Stores each switch under HKEY_CURRENT_USER and sets it in memory right
// after, whether or not the store succeeded, so that it acts at once.
void SettingsWriteUserSwitches(CoreContext& ctx, const UserSwitches& switches);
