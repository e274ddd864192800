/*
 * Sends settings to a label printer through a vendor library session, over a serial port or the
 * network. SrvMPConfig turns the dialog's values into device units and calls SrvMPConfigCOM or
 * SrvMPConfigNET; these check the service access code first and then hand their steps to
 * Configure, which owns the session, logs failures and closes the connection. The steps open the
 * port, prove with a status request that the printer answers, and then run RunSequence.
 * Throughout, an empty optional means success and a filled one holds the library result that ended
 * the work. missingAccessCode_ carries the one failure that SrvMPConfig explains differently to
 * the operator.
 */
#include "printers/configuration.h"

#include "core/core_context.h"
#include "core/error.h"
#include "core/strings.h"

#include <QVariant>
#include <functional>
#include <limits>

namespace {

// Status request that tells whether the printer answers at all.
constexpr qint32 kStatusRequest = 4;
constexpr qint32 kHighestAccessCode = 99999999;  // eight decimal digits

// Appended to the baud rate to make the port settings: "9600" gives "9600,n,8,1,x", and an empty
// rate gives the text as it stands here.
const QString kSerialLineTail = QStringLiteral(",n,8,1,x");
const QString kNoAddress = QStringLiteral("0.0.0.0");

// b and d are the values at step 0; a and c are what is added over the full 9 strobe steps or 7
// speed steps.
struct TypeConstants {
    double a, b, c, d;
};

// Strobe = s / 9 * A + B and speed = v / 7 * C + D, per printer type 1..9.
constexpr TypeConstants kTypeConstants[9] = {
    {150, 100, 65, 60},  {450, 250, 65, 60},  {300, 200, 170, 80},
    {300, 200, 70, 80},  {300, 200, 170, 80}, {300, 200, 70, 80},
    {400, 200, 120, 80}, {400, 200, 120, 80}, {700, 300, 70, 80},
};

qint16 ToInt16(double value) {
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // as well. The cast below is defined only for values within the range.
    if (!(value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()))
        throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<qint16>(value);
}

// Zero counts as a failure here: a command has succeeded only with 1 or more. Status requests are
// judged differently in this code, where 0 is still an answer.
std::optional<qint32> Failed(qint32 value) {
    if (value >= 1) return std::nullopt;
    return value;
}

// The rate to try first and the one to fall back to. A rate that is neither
// gives empty rates, so both opens use the bare line settings.
std::pair<QString, QString> BaudOrder(const QString& baud) {
    if (baud == QLatin1String("9600")) return {QStringLiteral("9600"), QStringLiteral("57600")};
    if (baud == QLatin1String("57600")) return {QStringLiteral("57600"), QStringLiteral("9600")};
    return {QString(), QString()};
}

// Throws on empty or non-numeric text. It is called only once the first rate has gone unanswered,
// so such a text does no harm to a printer that answers at the first open.
qint32 BaudNumber(const QString& baud) {
    bool ok = false;
    const qint32 n = baud.trimmed().toInt(&ok);
    if (!ok) throw Failure(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    return n;
}

// Takes the bare port number: "1" becomes "COM1:".
QString SerialPortText(const QString& port) { return QStringLiteral("COM") + port + QLatin1Char(':'); }

}  // namespace

// A missing value reads as empty text, fails the conversion and gives no code, just like 0 or a
// number above the limit.
std::optional<qint32> ReadServiceAccessCode(const Registry& registry) {
    const QString text =
        registry.RegReadValue(RegRoot::HKEY_LOCAL_MACHINE, kRegKeyServer, kServiceAccessCodeValue)
            .trimmed();
    bool ok = false;
    // A REG_DWORD arrives as ten zero-padded digits, so "0000012345" gives 12345. The 64-bit type
    // holds even the largest of them, which the range check then refuses.
    const qlonglong code = text.toLongLong(&ok);
    if (!ok || code < 1 || code > kHighestAccessCode) return std::nullopt;
    return static_cast<qint32>(code);
}

// For type 1 with strobe step 4 and speed step 2, the strobe is 4 / 9 * 150 + 100 = 166.67,
// rounded to 167, and the speed is 2 / 7 * 65 + 60 = 78.57, rounded to 79. An unknown type gives
// no value; a result beyond 16 bits throws Overflow.
std::optional<DeviceAdjustment> ConvertAdjustment(qint32 printerType, qint32 strobeStep,
                                                  qint32 speedStep) {
    if (printerType < 1 || printerType > 9) return std::nullopt;
    // The table starts at index 0 and the types at 1, so the check above also guards this access.
    const TypeConstants& k = kTypeConstants[printerType - 1];
    return DeviceAdjustment{ToInt16(RoundHalfEven(strobeStep / 9.0 * k.a + k.b)),
                            ToInt16(RoundHalfEven(speedStep / 7.0 * k.c + k.d))};
}

std::optional<qint32> PrinterConfiguration::AccessCodeOrLog(const QString& name) {
    const std::optional<qint32> code = ReadServiceAccessCode(core_.registry);
    // Written on success too, so the flag reflects the latest look-up. SrvMPConfig reads it after
    // the call to choose its message.
    missingAccessCode_ = !code;
    if (!code) {
        // Without the code the printer would refuse half of the settings;
        // better to send nothing and say why.
        core_.log.LogWrite(name + QStringLiteral(": Configuration failed. No valid service access "
                                                 "code is set (value ") +
                           kServiceAccessCodeValue + QStringLiteral(" under HKEY_LOCAL_MACHINE\\") +
                           kRegKeyServer + QStringLiteral(")."));
    }
    return code;
}

void PrinterConfiguration::LogConfigurationFailed(const QString& name, qint32 value) {
    core_.log.LogWrite(name + QStringLiteral(": Configuration failed. COMAPI Error: ") +
                       MPErrorText(core_.texts, value));
}

// To be called from a catch block, since the failure is taken from the exception being handled.
// The session's last result is added because the exception alone does not tell how far the library
// got.
void PrinterConfiguration::LogUnexpected(const QString& name, const ComApiSession& session) {
    const Failure failure = CurrentFailure();
    core_.log.LogWrite(name + QStringLiteral(" failed. Error: ") + failure.text() +
                       QStringLiteral("\rCOMAPI Err: ") + QString::number(session.lastResult()));
}

// Needs a session whose printer has already answered. It stops at the first step that fails and
// returns that step's result; settings sent before it are not taken back.
std::optional<qint32> PrinterConfiguration::RunSequence(ComApiSession& s, FirstStep first,
                                                        const Settings& v) {
    // Declared outside the steps because two of them share it: GetCounter fills it, and the
    // SetCounter step right after writes counter[0] back.
    qint32 counter[5] = {0, 0, 0, 0, 0};
    // The list only describes the calls; nothing is sent until the loop below runs them. Order
    // matters: the access code goes out before the speed and feed settings, and the parameters are
    // locked only after the last of them has been set.
    const std::function<qint32()> steps[] = {
        [&] { return s.ServiceCommand(38153, QString()); },
        [&] { return s.SetParameter(46, v.strobe); },
        [&] { return s.ServiceCommand(v.accessCode, QString()); },
        [&] { return s.SetParameter(2, v.speed); },
        [&] { return s.SetParameter(3, v.speed); },
        [&] { return s.SetParameter(4, v.speed); },
        [&] { return s.SetParameter(40, 0); },
        [&] { return s.SetParameter(23, 4500); },
        [&] { return s.SetParameter(24, v.dispensingFeed); },
        [&] { return s.SetParameter(100, v.reverseFeed); },
        [&] { return s.SetParameter(68, 0); },
        [&] { return s.SetParameter(69, 0); },
        [&] { return s.SetParameter(50, 0); },
        [&] { return s.GetCounter(1, counter); },
        [&] { return s.SetCounter(1, counter[0], 1, 9, 1); },
        [&] { return s.LockParameters(); },
        [&] { return s.ServiceCommand(3196, QString()); },
    };
    // Only a serial line gets its line parameter; the network box has none.
    if (first == FirstStep::SerialLine) {
        if (const auto failed = Failed(s.SetParameter(34, 2000))) return failed;
    }
    for (const auto& step : steps) {
        if (const auto failed = Failed(step())) return failed;
    }
    return std::nullopt;
}

// With baud "9600" the port is opened at 9600 first. If no answer comes, it is reopened at 57600
// and the printer is told through parameter 30 to use 9600. On success the session is left open
// for the caller's next steps.
std::optional<qint32> PrinterConfiguration::OpenSerialWithFallback(ComApiSession& s,
                                                                   const QString& port,
                                                                   const QString& baud) {
    const auto [firstRate, secondRate] = BaudOrder(baud);
    s.Open(port, firstRate + kSerialLineTail, QStringLiteral("m"));
    // The open itself says little on a serial line; only an answer to a
    // status request shows that the printer listens at this rate.
    if (s.GetStatus(kStatusRequest) >= 0) return std::nullopt;
    // The same port is opened again with other settings, so the first connection has to be given
    // up.
    s.Close();
    s.Open(port, secondRate + kSerialLineTail, QStringLiteral("m"));
    // The answer is not examined; whether the printer was reached at this rate shows in the result
    // of the SetParameter that follows.
    s.GetStatus(kStatusRequest);
    // The printer listens at the other rate: move it to the requested one.
    return Failed(s.SetParameter(30, BaudNumber(baud)));
}

// The new address goes out first, and the two commands after it get the zero address. A failure in
// between returns at once, with the earlier commands already sent.
std::optional<qint32> PrinterConfiguration::Readdress(ComApiSession& s, const QString& newAddress) {
    if (const auto failed = Failed(s.ServiceCommand(100, newAddress))) return failed;
    if (const auto failed = Failed(s.ServiceCommand(102, kNoAddress))) return failed;
    return Failed(s.ServiceCommand(110, kNoAddress));
}

// Any answer but Yes counts as a refusal.
bool PrinterConfiguration::AskConfigureThroughSerialPort() {
    MessageBoxRequest request;
    request.text = core_.texts.LangGetString(12036, QString()) + QLatin1Char('\r') +
                   core_.texts.LangGetString(12037, QString()) + QStringLiteral("\r\r") +
                   core_.texts.LangGetString(12017, QString());
    request.buttons = MsgButtons::YesNo;
    request.icon = MsgIcon::Question;
    request.defaultButton = 1;
    request.title = core_.g.gsAppTitle;
    return core_.messageBox->MsgBox(request) == MsgAnswer::Yes;
}

// The common frame of the configurations: it creates the session, runs steps on it and turns the
// outcome into true or false. Exceptions from steps end here as a log entry and false, so callers
// need no handler for them. steps runs before this returns, which is why the callers' lambdas may
// capture their locals by reference.
bool PrinterConfiguration::Configure(const QString& name,
                                     const std::function<Outcome(ComApiSession&)>& steps) {
    ComApiSession session(api_);
    bool ok = false;
    try {
        // Steps that report calledOff must have closed the session themselves, because that path
        // returns before the Close below.
        const Outcome outcome = steps(session);
        // The operator's No: its connection is already closed, and there is
        // nothing to report.
        if (outcome.calledOff) return false;
        if (outcome.failed) {
            LogConfigurationFailed(name, *outcome.failed);
        } else {
            ok = true;
        }
    } catch (...) {
        LogUnexpected(name, session);
    }
    // Reached after success, failure and exception alike. It comes after the logging, so the last
    // result written to the log is the one the steps left behind.
    session.Close();
    return ok;
}

// port is the number alone. The access code is looked up before a session exists, so without it
// the printer is not contacted at all.
bool PrinterConfiguration::SrvMPConfigCOM(const QString& port, const QString& baud, qint16 strobe,
                                          qint16 speed, qint16 dispensingFeed, qint16 reverseFeed) {
    const QString name = QStringLiteral("SrvMPConfigCOM");
    const std::optional<qint32> code = AccessCodeOrLog(name);
    if (!code) return false;
    const Settings settings{*code, strobe, speed, dispensingFeed, reverseFeed};
    return Configure(name, [&](ComApiSession& session) {
        std::optional<qint32> failed = OpenSerialWithFallback(session, SerialPortText(port), baud);
        // An empty failed means that the step before succeeded, so the first failure skips
        // whatever is left and becomes the outcome.
        if (!failed) failed = RunSequence(session, FirstStep::SerialLine, settings);
        return Outcome{failed};
    });
}

// Unlike SrvMPConfigCOM it takes the complete port text and needs no access code. It sends only
// the serial line parameter and the last two steps of RunSequence, leaving strobe, speed and feeds
// alone.
bool PrinterConfiguration::SrvMPConfigCOM2(const QString& port, const QString& baud) {
    return Configure(QStringLiteral("SrvMPConfigCOM2"), [&](ComApiSession& session) {
        std::optional<qint32> failed = OpenSerialWithFallback(session, port, baud);
        if (!failed) failed = Failed(session.SetParameter(34, 2000));
        if (!failed) failed = Failed(session.LockParameters());
        if (!failed) failed = Failed(session.ServiceCommand(3196, QString()));
        return Outcome{failed};
    });
}

// currentAddress is where the printer is looked for, and newAddress is what it is given. With
// connectOnly set, the printer is configured at its current address: newAddress is not used, and a
// missing answer is a failure without any question about the serial port.
bool PrinterConfiguration::SrvMPConfigNET(const QString& newAddress, const QString& currentAddress,
                                          qint16 connectOnly, const QString& port,
                                          const QString& baud, qint16 strobe, qint16 speed,
                                          qint16 dispensingFeed, qint16 reverseFeed) {
    const QString name = QStringLiteral("SrvMPConfigNET");
    const std::optional<qint32> code = AccessCodeOrLog(name);
    if (!code) return false;
    const Settings settings{*code, strobe, speed, dispensingFeed, reverseFeed};
    const QString networkPort = QStringLiteral("NETBOX:") + currentAddress;

    return Configure(name, [&](ComApiSession& session) -> Outcome {
        if (connectOnly != 0) {
            session.Open(networkPort, QString(), QStringLiteral("m"));
            const qint32 status = session.GetStatus(kStatusRequest);
            // A status of 0 passes here, so Failed(), which rejects 0, would be too strict.
            if (status < 0) return Outcome{status};
            return Outcome{RunSequence(session, FirstStep::Network, settings)};
        }
        // An address we do not know cannot be reached over the network;
        // then only the serial port is left to set one.
        qint32 status = -1;
        // When this is skipped, status is still -1, so an empty address leads to the same question
        // as a printer that does not answer.
        if (!currentAddress.isEmpty()) {
            session.Open(networkPort, QString(), QStringLiteral("m"));
            status = session.GetStatus(kStatusRequest);
        }
        if (status < 0) {
            // Closed before the question, for two reasons: a No returns from Configure without
            // another Close, and a Yes opens the same session on the serial port.
            session.Close();
            if (!AskConfigureThroughSerialPort()) return Outcome{std::nullopt, true};
            // Only the given rate is tried; the fallback of OpenSerialWithFallback does not apply
            // here.
            session.Open(SerialPortText(port), baud + kSerialLineTail, QStringLiteral("m"));
            status = session.GetStatus(kStatusRequest);
            if (status < 0) return Outcome{status};
        }
        std::optional<qint32> failed = Readdress(session, newAddress);
        // FirstStep::Network also holds when the serial port carried the commands, so parameter 34
        // is not sent on this path.
        if (!failed) failed = RunSequence(session, FirstStep::Network, settings);
        return Outcome{failed};
    });
}

void PrinterConfiguration::SrvMPConfig(PrinterDialogValues& dialog) {
    // Cleared for each run: a value left from an earlier one would blame the access code for a
    // failure of another kind.
    missingAccessCode_ = false;
    // A list with nothing selected gives the same values as the dialog's
    // load values: type 1, darkness 5, speed 3, COM1, 9600.
    const qint32 type = dialog.cboPrinterType.value_or(1);
    // Leaves without a message or a log entry. The check also guarantees that ConvertAdjustment
    // returns a value, which is dereferenced further down.
    if (type < 1 || type > 9) return;
    const bool serial = dialog.optConnection[0];

    auto show = [this](const QString& text, MsgIcon icon) {
        MessageBoxRequest request;
        request.text = text;
        request.buttons = MsgButtons::OK;
        request.icon = icon;
        request.title = core_.g.gsAppTitle;
        core_.messageBox->MsgBox(request);
    };
    auto showFailure = [&] {
        if (serial) {
            show(core_.texts.LangGetString(12032, QString()), MsgIcon::Information);
        } else {
            show(core_.texts.LangGetString(12034, QString()) + QLatin1Char('\r') +
                     core_.texts.LangGetString(12035, QString()),
                 MsgIcon::Exclamation);
        }
    };

    const QString newAddress = dialog.txtNetIP.trimmed();
    // The address matters only to the network path; a serial configuration goes on without one.
    if (!serial && newAddress.isEmpty()) {
        show(core_.texts.LangGetString(12033, QString()), MsgIcon::Information);
        return;
    }

    bool ok = false;
    try {
        const DeviceAdjustment adjustment =
            *ConvertAdjustment(type, dialog.cboAdjStrobe.value_or(4), dialog.cboAdjSpeed.value_or(2));
        // The feeds travel in the advanced settings text; a value that does
        // not fit the printer's 16 bits is refused rather than cut short.
        const QString& advanced = dialog.cmdAdvancedUserData;
        // All conversions are done before a connection is opened, so an overflow ends in the
        // handler below with nothing sent to the printer.
        const qint16 dispensingFeed =
            ToInt16(NullToLong(QVariant(StrGetField(advanced, QStringLiteral(";"), 2)), 60));
        const qint16 reverseFeed =
            ToInt16(NullToLong(QVariant(StrGetField(advanced, QStringLiteral(";"), 3)), 0));
        const QString port = QString::number(dialog.cboCOMPort.value_or(1));
        const QString baud = QString::number(dialog.cboCOMRate.value_or(9600));

        if (serial) {
            ok = SrvMPConfigCOM(port, baud, adjustment.strobe, adjustment.speed, dispensingFeed,
                                reverseFeed);
        } else {
            // The address kept in txtNetIPUserData is passed as the current one and the typed
            // address as the new one.
            ok = SrvMPConfigNET(newAddress, dialog.txtNetIPUserData.trimmed(),
                                static_cast<qint16>(dialog.chkNetConnectOnly != 0), port, baud,
                                adjustment.strobe, adjustment.speed, dispensingFeed, reverseFeed);
            // The printer answers at the new address from now on.
            if (ok) dialog.txtNetIPUserData = newAddress;
        }
    } catch (...) {
        // ok is still false after an exception, so the operator gets a message below in addition
        // to this log entry.
        core_.log.LogWrite(QStringLiteral("SrvMPConfig failed. Error: ") + CurrentFailure().text());
    }
    if (ok) return;
    // The flag separates a missing setting from trouble on the line. It is also false when a
    // conversion threw before the code was looked up, and then the usual failure text is shown.
    if (!missingAccessCode_) {
        showFailure();
        return;
    }
    // Nothing was sent: the connections are not to blame, the installation
    // lacks a setting, and the operator is told which one and where it lives.
    show(QString::fromUtf8("Kan ej konfigurera skrivaren: ingen giltig serviceåtkomstkod är inställd.\r\r"
                           "Inställning: ") +
             kServiceAccessCodeValue + QStringLiteral(" (1 - %1) under HKEY_LOCAL_MACHINE\\").arg(kHighestAccessCode) +
             kRegKeyServer + QStringLiteral("\r") + core_.registry.ScopeFile(RegRoot::HKEY_LOCAL_MACHINE),
         MsgIcon::Exclamation);
}
