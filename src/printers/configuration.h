#pragma once
#include "printers/vendor_jobs.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

struct CoreContext;
class Registry;

// What Configure and the printer records read from the printer dialog, by
// the dialog's control names: a list's entry is its selected item data (none when nothing is
// selected, so that the reader's default applies), a text box its text and
// user data. The dialog fills it before Configure and takes txtNetIPUserData
// back afterwards.
struct PrinterDialogValues {
    QString txtPrinterName;
    std::optional<qint32> cboPrinterType;
    std::optional<qint32> cboAdjStrobe;
    std::optional<qint32> cboAdjSpeed;
    std::array<bool, 2> optConnection{true, false};  // (0) serial port, (1) network
    std::optional<qint32> cboCOMPort;
    std::optional<qint32> cboCOMRate;
    QString cmdAdvancedUserData;  // "cutter;dispensing feed;reverse feed"
    QString txtNetIP;             // the address the printer is to have
    QString txtNetIPUserData;     // the address the printer has now
    QString txtNetPort;
    qint32 chkNetConnectOnly = 0;
    qint32 chkPassive = 0;
};

// The registry value of the printers' service access code: a number of at
// most eight decimal digits, set by the installation. The program has none
// of its own and never writes it anywhere.
inline const QString kRegKeyServer = QStringLiteral("SOFTWARE\\Dralo\\Kevra\\QelServer");
inline const QString kServiceAccessCodeValue = QStringLiteral("dwServiceAccessCode");
std::optional<qint32> ReadServiceAccessCode(const Registry& registry);

// Darkness and speed of a printer type, from the dialog's steps to the
// device's values; none for a type outside 1..9.
struct DeviceAdjustment {
    qint16 strobe;
    qint16 speed;
};
// A value that does not fit 16 bits throws Failure (overflow).
std::optional<DeviceAdjustment> ConvertAdjustment(qint32 printerType, qint32 strobeStep,
                                                  qint32 speedStep);

// Writes a printer's settings into the printer through the vendor library.
// Every operation opens one connection and closes it on every path.
class PrinterConfiguration {
public:
    PrinterConfiguration(CoreContext& core, ComApiSource api) : core_(core), api_(std::move(api)) {}

    // Configure in the printer dialog: shows its own messages.
    void SrvMPConfig(PrinterDialogValues& dialog);
    // port: the port number as decimal text; baud: "9600" or "57600".
    bool SrvMPConfigCOM(const QString& port, const QString& baud, qint16 strobe, qint16 speed,
                        qint16 dispensingFeed, qint16 reverseFeed);
    // port and baud are for the fall-back to the serial port.
    bool SrvMPConfigNET(const QString& newAddress, const QString& currentAddress,
                        qint16 connectOnly, const QString& port, const QString& baud,
                        qint16 strobe, qint16 speed, qint16 dispensingFeed, qint16 reverseFeed);
    // The short serial re-configuration; port is a whole port text ("COM1:").
    bool SrvMPConfigCOM2(const QString& port, const QString& baud);

private:
    struct Settings {
        qint32 accessCode;
        qint16 strobe;
        qint16 speed;
        qint16 dispensingFeed;
        qint16 reverseFeed;
    };
    enum class FirstStep { SerialLine, Network };
    // What a configuration's calls came to: the value of the call that
    // failed (none on success), or called off by the operator.
    struct Outcome {
        std::optional<qint32> failed;
        bool calledOff = false;
    };

    // Runs steps on one connection: logs the failing value or an unexpected
    // failure, and closes the connection on every path.
    bool Configure(const QString& name, const std::function<Outcome(ComApiSession&)>& steps);

    // Each returns the value of the call that failed, or nothing on success.
    std::optional<qint32> RunSequence(ComApiSession& session, FirstStep first,
                                      const Settings& settings);
    std::optional<qint32> OpenSerialWithFallback(ComApiSession& session, const QString& port,
                                                 const QString& baud);
    std::optional<qint32> Readdress(ComApiSession& session, const QString& newAddress);
    bool AskConfigureThroughSerialPort();
    std::optional<qint32> AccessCodeOrLog(const QString& name);
    bool missingAccessCode_ = false;  // the last configuration stopped for want of the code
    void LogConfigurationFailed(const QString& name, qint32 value);
    void LogUnexpected(const QString& name, const ComApiSession& session);

    CoreContext& core_;
    ComApiSource api_;
};
