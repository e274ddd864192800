#include "core/settings_values.h"

#include "core/core_context.h"
#include "core/strings.h"

#include <QFile>
#include <QStandardPaths>

namespace {

QString Read(const Registry& registry, const SettingsValue& value) {
    return registry.RegReadValue(value.root, value.key, value.name);
}

// Defaults are kept as text and converted here: "46" gives 46, and a default that is no number
// gives 0.
qint32 ReadNumber(const Registry& registry, const SettingsValue& value) {
    return NullToLong(Read(registry, value), value.defaultValue.toInt());
}

// The target is a reference because some switches live in ctx.g and others in ctx.log.
void WriteSwitch(Registry& registry, const SettingsValue& value, qint32 state, qint32& inMemory) {
    registry.RegWriteValue(value.root, value.key, value.name, REG_DWORD, QString::number(state));
    inMemory = state;
}

// The program an autostart entry starts: the first word of its Exec line,
// without the quotes around it; empty when the entry is switched off
// (Hidden, or the desktops' own enabled key) or starts nothing.
QString AutostartProgram(QFile& entry) {
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool inEntry = false;
    QString exec;
    bool off = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec")) exec = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true")) off = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) off = true;
    }
    if (off) return {};
    if (exec.startsWith(QLatin1Char('"'))) {
        const qsizetype end = exec.indexOf(QLatin1Char('"'), 1);
        return end < 0 ? QString() : exec.mid(1, end - 1);
    }
    return exec.section(QLatin1Char(' '), 0, 0);
}

}  // namespace

QString SettingsAutostartProgram() {
    // The user's folder comes first and its entry, even a switched-off one,
    // hides the system's of the same name.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        QFile entry(folder + QStringLiteral("/autostart/") + kAutostartEntryName);
        if (entry.exists()) return AutostartProgram(entry);
    }
    return {};
}

qint32 SettingsReadSwitch(const Registry& registry, const SettingsValue& value) {
    return ReadNumber(registry, value) > 0 ? 1 : 0;
}

void SettingsReadLanguage(CoreContext& ctx) {
    // Upper-casing comes last, so it covers the default as well as a stored value.
    ctx.texts.gsLanguage = NullToStr(Read(ctx.registry, kRegLanguage), kRegLanguage.defaultValue).toUpper();
}

void SettingsReadCountryNo(CoreContext& ctx) {
    ctx.g.glCountryNo = ReadNumber(ctx.registry, kRegCountryNo);
}

void SettingsReadAutoStartLogon(CoreContext& ctx) {
    const auto isThisProgram = [&ctx](const QString& path) {
        return !path.isEmpty() && path.toUpper() == ctx.g.gsExePath.toUpper();
    };
    ctx.g.gbAutoStartLogon =
        isThisProgram(Read(ctx.registry, kRegRunQelServer)) || isThisProgram(SettingsAutostartProgram()) ? 1 : 0;
}

void SettingsReadUserSwitches(CoreContext& ctx) {
    ctx.g.gbSilentMode = SettingsReadSwitch(ctx.registry, kRegSilentMode);
    ctx.log.gbUseLog = SettingsReadSwitch(ctx.registry, kRegUseLog);
    ctx.log.gbUseTrafficLog = SettingsReadSwitch(ctx.registry, kRegUseTrafficLog);
    ctx.g.gbQuitQuestion = SettingsReadSwitch(ctx.registry, kRegQuitQuestion);
}

void SettingsReadAddinScala(CoreContext& ctx) {
    ctx.g.gbAddinScala = SettingsReadSwitch(ctx.registry, kRegAddinScala);
}

void SettingsReadMaxQueuedJobs(CoreContext& ctx) {
    const qint32 bound = ReadNumber(ctx.registry, kRegMaxQueuedJobs);
    // A DWORD above 2^31 reads as a negative number: no bound it could mean
    // is below what memory allows, so it gives the default too.
    ctx.g.glMaxQueuedJobs = bound >= 1 ? bound : kRegMaxQueuedJobs.defaultValue.toInt();
}

void SettingsWriteUserSwitches(CoreContext& ctx, const UserSwitches& switches) {
    WriteSwitch(ctx.registry, kRegSilentMode, switches.silentMode, ctx.g.gbSilentMode);
    WriteSwitch(ctx.registry, kRegUseLog, switches.useLog, ctx.log.gbUseLog);
    WriteSwitch(ctx.registry, kRegUseTrafficLog, switches.useTrafficLog, ctx.log.gbUseTrafficLog);
    WriteSwitch(ctx.registry, kRegQuitQuestion, switches.quitQuestion, ctx.g.gbQuitQuestion);
}
