#include "core/settings_values.h"

#include "core/core_context.h"
#include "core/strings.h"

namespace {

QString Read(const Registry& registry, const SettingsValue& value) {
    return registry.RegReadValue(value.root, value.key, value.name);
}

qint32 ReadNumber(const Registry& registry, const SettingsValue& value) {
    return NullToLong(Read(registry, value), value.defaultValue.toInt());
}

void WriteSwitch(Registry& registry, const SettingsValue& value, qint32 state, qint32& inMemory) {
    registry.RegWriteValue(value.root, value.key, value.name, REG_DWORD, QString::number(state));
    inMemory = state;
}

}  // namespace

qint32 SettingsReadSwitch(const Registry& registry, const SettingsValue& value) {
    return ReadNumber(registry, value) > 0 ? 1 : 0;
}

void SettingsReadLanguage(CoreContext& ctx) {
    ctx.texts.gsLanguage = NullToStr(Read(ctx.registry, kRegLanguage), kRegLanguage.defaultValue).toUpper();
}

void SettingsReadCountryNo(CoreContext& ctx) {
    ctx.g.glCountryNo = ReadNumber(ctx.registry, kRegCountryNo);
}

void SettingsReadAutoStartLogon(CoreContext& ctx) {
    const QString run = Read(ctx.registry, kRegRunQelServer);
    ctx.g.gbAutoStartLogon = !run.isEmpty() && run.toUpper() == ctx.g.gsExePath.toUpper() ? 1 : 0;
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
