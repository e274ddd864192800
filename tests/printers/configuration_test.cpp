#include "printers/configuration.h"

#include "comapi_fake_support.h"
#include "core_fixture_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QString kAccessCode = QStringLiteral("48213574");

// The value is handed over as text even for a numeric type, so a test can store forms such as "0"
// as REG_DWORD or an empty REG_SZ.
void SetAccessCode(CoreContext& core, const QString& value, qint32 type = REG_DWORD) {
    core.registry.RegWriteValue(RegRoot::HKEY_LOCAL_MACHINE, kRegKeyServer, kServiceAccessCodeValue,
                                type, value);
}

QString Open(const QString& port, const QString& settings) {
    return QStringLiteral("Open(\"%1\", \"%2\", \"m\")").arg(port, settings);
}

// The configuration sequence on handle h, from its serial line parameter or,
// on the network, from the first service command.
QStringList Sequence(int h, bool serialLine, int strobe, int speed, int feed, int reverse) {
    // The order is part of the expectation: 18 calls with the serial line parameter, 17 without.
    // Rows that fail midway cut this list by position, so a call added or moved here shifts those
    // cuts: mid(0, 9) has to end at parameter 23 and mid(0, 15) at GetCounter.
    QStringList calls;
    // Templates keep %1 for the handle, which is filled in last. The numbers joined on before that
    // hold no percent sign, so they cannot be mistaken for a placeholder.
    auto add = [&](const QString& format) { calls.append(format.arg(h)); };
    // Left out whenever the dialog is set to network, even if the calls then go through a COM port
    // because the operator answered Yes.
    if (serialLine) add(QStringLiteral("SetParameter(%1, 34, 2000)"));
    add(QStringLiteral("ServiceCommand(%1, 38153, \"\", 255)"));
    add(QStringLiteral("SetParameter(%1, 46, ") + QString::number(strobe) + QLatin1Char(')'));
    // The access code is itself the number of a service command, sent after parameter 46 and ahead
    // of the speed parameters.
    add(QStringLiteral("ServiceCommand(%1, ") + kAccessCode + QStringLiteral(", \"\", 255)"));
    // One converted speed goes to three parameters: speed 79 sets 2, 3 and 4 to 79 each.
    for (int p : {2, 3, 4})
        add(QStringLiteral("SetParameter(%1, ") + QString::number(p) + QStringLiteral(", ") +
            QString::number(speed) + QLatin1Char(')'));
    add(QStringLiteral("SetParameter(%1, 40, 0)"));
    add(QStringLiteral("SetParameter(%1, 23, 4500)"));
    add(QStringLiteral("SetParameter(%1, 24, ") + QString::number(feed) + QLatin1Char(')'));
    add(QStringLiteral("SetParameter(%1, 100, ") + QString::number(reverse) + QLatin1Char(')'));
    add(QStringLiteral("SetParameter(%1, 68, 0)"));
    add(QStringLiteral("SetParameter(%1, 69, 0)"));
    add(QStringLiteral("SetParameter(%1, 50, 0)"));
    add(QStringLiteral("GetCounter(%1, 1)"));
    add(QStringLiteral("SetCounter(%1, 1, 4711, 1, 9, 1)"));
    // The short serial configuration ends with the same two calls in the same order. Close is not
    // in this list; each row adds its own, because a run that breaks off early also has to close
    // its port.
    add(QStringLiteral("LockParameters(%1)"));
    add(QStringLiteral("ServiceCommand(%1, 3196, \"\", 255)"));
    return calls;
}

QStringList Readdress(int h, const QString& address) {
    return {QStringLiteral("ServiceCommand(%1, 100, \"%2\", 255)").arg(h).arg(address),
            QStringLiteral("ServiceCommand(%1, 102, \"0.0.0.0\", 255)").arg(h),
            QStringLiteral("ServiceCommand(%1, 110, \"0.0.0.0\", 255)").arg(h)};
}

// Flattens the parts in the order given, so a row can set its opening calls, a shared sequence and
// its Close side by side.
QStringList Join(std::initializer_list<QStringList> parts) {
    QStringList all;
    for (const QStringList& p : parts) all += p;
    return all;
}

// A box as "<icon> <buttons> <default>: <text>".
QString Describe(const MessageBoxRequest& r) {
    // Both tables are indexed by the enum's numeric value, so their order has to follow the enums,
    // and a new icon or button set needs its entry here before a test shows such a box.
    static const char* icons[] = {"None", "Critical", "Question", "Exclamation", "Information"};
    static const char* buttons[] = {"OK", "OKCancel", "YesNo", "YesNoCancel", "RetryCancel"};
    return QStringLiteral("%1 %2 %3: %4")
        .arg(QLatin1String(icons[static_cast<int>(r.icon)]),
             QLatin1String(buttons[static_cast<int>(r.buttons)]), QString::number(r.defaultButton),
             r.text);
}

const QString kSerialFailed = QStringLiteral(
    "Information OK 1: Kan ej konfigurera skrivaren. Kontrollera alla anslutningar och starta om "
    "skrivaren.");
// Names the missing setting and the file that holds it (the fixture's own).
const QString kNoAccessCode = QString::fromUtf8(
    "Exclamation OK 1: Kan ej konfigurera skrivaren: ingen giltig serviceåtkomstkod är inställd.\r\r"
    "Inställning: dwServiceAccessCode (1 - 99999999) under HKEY_LOCAL_MACHINE\\SOFTWARE\\Dralo\\Kevra\\QelServer\r<machine file>");
const QString kNetFailed = QStringLiteral(
    "Exclamation OK 1: Kan ej konfigurera skrivaren. Kontrollera alla anslutningar och starta om "
    "skrivaren!\rObservera att om nuvarande IP adress är okänd eller inte konfigurerad måste "
    "skrivaren konfigureras via COM-porten!");
const QString kNoAddress =
    QStringLiteral("Information OK 1: Du måste ange en IP adress för skrivaren.");
const QString kQuestion = QStringLiteral(
    "Question YesNo 1: Skrivarens nuvarande IP adress är okänd eller inte konfigurerad.\r"
    "Konfigurering av skrivaren kommer att ske via COM-porten.\r\rVill du fortsätta?");

// Setting only the second option selects the network. The new address is what the printer is to be
// given; the current one is where it is looked for first.
void Network(PrinterDialogValues& d, const QString& newAddress, const QString& currentAddress) {
    d.optConnection = {false, true};
    d.txtNetIP = newAddress;
    d.txtNetIPUserData = currentAddress;
}

// A row plans the dialog, the vendor results and the operator's answers, then lists the calls,
// boxes and log entries that must follow, each in order.
struct ConfigCase {
    const char* name;
    std::function<void(PrinterDialogValues&)> dialog;
    // Results are keyed by the full text of a call, handle included: GetStatus(2, 4) is the status
    // call on the second port opened and can be answered differently from GetStatus(1, 4).
    std::vector<std::pair<QString, qint32>> answers;
    // Only the Yes/No question needs an entry here; rows that end in a plain OK box plan none.
    std::vector<MsgAnswer> operatorAnswers;
    QStringList calls;
    QStringList boxes;
    QStringList log;
    // Runs after the access code and the planned answers are in place, so a row can overwrite the
    // code or take away a vendor function.
    std::function<void(CoreFixture&, ComApiFake&)> setup = {};
};

const QString kCom1 = QStringLiteral("COM1:");
const QString k9600 = QStringLiteral("9600,n,8,1,x");
const QString k57600 = QStringLiteral("57600,n,8,1,x");
// The closing words follow from the result -2 planned for GetStatus. The row where the operator
// answers No shows the same failure box but expects no log entry.
const QString kNetFailedLog =
    QStringLiteral("SrvMPConfigNET: Configuration failed. COMAPI Error: Kommunikationsproblem");

std::vector<ConfigCase> ConfigCases() {
    return {
        {"serial, type 1 with the default steps", [](PrinterDialogValues&) {}, {}, {},
         {Open(kCom1, k9600), QStringLiteral("GetStatus(1, 4)"),
          QStringLiteral("SetParameter(1, 34, 2000)"), QStringLiteral("ServiceCommand(1, 38153, \"\", 255)"),
          QStringLiteral("SetParameter(1, 46, 167)"), QStringLiteral("ServiceCommand(1, 48213574, \"\", 255)"),
          QStringLiteral("SetParameter(1, 2, 79)"), QStringLiteral("SetParameter(1, 3, 79)"),
          QStringLiteral("SetParameter(1, 4, 79)"), QStringLiteral("SetParameter(1, 40, 0)"),
          QStringLiteral("SetParameter(1, 23, 4500)"), QStringLiteral("SetParameter(1, 24, 60)"),
          QStringLiteral("SetParameter(1, 100, 0)"), QStringLiteral("SetParameter(1, 68, 0)"),
          QStringLiteral("SetParameter(1, 69, 0)"), QStringLiteral("SetParameter(1, 50, 0)"),
          QStringLiteral("GetCounter(1, 1)"), QStringLiteral("SetCounter(1, 1, 4711, 1, 9, 1)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("ServiceCommand(1, 3196, \"\", 255)"),
          QStringLiteral("Close(1)")},
         {}, {}},
        {"serial at 57600 against a printer at 9600", [](PrinterDialogValues& d) { d.cboCOMRate = 57600; },
         {{QStringLiteral("GetStatus(1, 4)"), -2}}, {},
         Join({{Open(kCom1, k57600), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("Close(1)"),
                Open(kCom1, k9600), QStringLiteral("GetStatus(2, 4)"),
                QStringLiteral("SetParameter(2, 30, 57600)")},
               Sequence(2, true, 167, 79, 60, 0), {QStringLiteral("Close(2)")}}),
         {}, {}},
        {"serial at 57600 answered at once sends no rate", [](PrinterDialogValues& d) { d.cboCOMRate = 57600; },
         {}, {},
         Join({{Open(kCom1, k57600), QStringLiteral("GetStatus(1, 4)")}, Sequence(1, true, 167, 79, 60, 0),
               {QStringLiteral("Close(1)")}}),
         {}, {}},
        {"type 9 at its strongest and fastest on COM3 with the advanced feeds",
         [](PrinterDialogValues& d) {
             d.cboPrinterType = 9;
             d.cboAdjStrobe = 9;
             d.cboAdjSpeed = 7;
             d.cboCOMPort = 3;
             d.cmdAdvancedUserData = QStringLiteral("1;120;15");
         },
         {}, {},
         Join({{Open(QStringLiteral("COM3:"), k9600), QStringLiteral("GetStatus(1, 4)")},
               Sequence(1, true, 1000, 150, 120, 15), {QStringLiteral("Close(1)")}}),
         {}, {}},
        {"a failure at parameter 23 ends the sequence and closes",
         [](PrinterDialogValues&) {}, {{QStringLiteral("SetParameter(1, 23, 4500)"), -2}}, {},
         Join({{Open(kCom1, k9600), QStringLiteral("GetStatus(1, 4)")},
               Sequence(1, true, 167, 79, 60, 0).mid(0, 9), {QStringLiteral("Close(1)")}}),
         {kSerialFailed},
         {QStringLiteral("SrvMPConfigCOM: Configuration failed. COMAPI Error: Kommunikationsproblem")}},
        {"network with an empty current address, answered No",
         [](PrinterDialogValues& d) { Network(d, QStringLiteral("10.0.0.5"), QString()); }, {},
         {MsgAnswer::No}, {QStringLiteral("Close(0)")}, {kQuestion, kNetFailed}, {}},
        {"network with an empty current address, answered Yes, goes through the serial port",
         [](PrinterDialogValues& d) { Network(d, QStringLiteral("10.0.0.5"), QString()); }, {},
         {MsgAnswer::Yes},
         Join({{QStringLiteral("Close(0)"), Open(kCom1, k9600), QStringLiteral("GetStatus(1, 4)")},
               Readdress(1, QStringLiteral("10.0.0.5")), Sequence(1, false, 167, 79, 60, 0),
               {QStringLiteral("Close(1)")}}),
         {kQuestion}, {}},
        {"network re-addresses a printer that answers at its current address",
         [](PrinterDialogValues& d) { Network(d, QStringLiteral(" 10.0.0.5 "), QStringLiteral(" 10.0.0.9 ")); },
         {}, {},
         Join({{Open(QStringLiteral("NETBOX:10.0.0.9"), QString()), QStringLiteral("GetStatus(1, 4)")},
               Readdress(1, QStringLiteral("10.0.0.5")), Sequence(1, false, 167, 79, 60, 0),
               {QStringLiteral("Close(1)")}}),
         {}, {}},
        {"network falls back to the serial port at the dialog's rate only",
         [](PrinterDialogValues& d) {
             Network(d, QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.9"));
             d.cboCOMPort = 2;
             d.cboCOMRate = 57600;
         },
         {{QStringLiteral("GetStatus(1, 4)"), -2}, {QStringLiteral("GetStatus(2, 4)"), -2}}, {MsgAnswer::Yes},
         {Open(QStringLiteral("NETBOX:10.0.0.9"), QString()), QStringLiteral("GetStatus(1, 4)"),
          QStringLiteral("Close(1)"), Open(QStringLiteral("COM2:"), k57600), QStringLiteral("GetStatus(2, 4)"),
          QStringLiteral("Close(2)")},
         {kQuestion, kNetFailed}, {kNetFailedLog}},
        {"connect only leaves the address alone",
         [](PrinterDialogValues& d) {
             Network(d, QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.9"));
             d.chkNetConnectOnly = 1;
         },
         {}, {},
         Join({{Open(QStringLiteral("NETBOX:10.0.0.9"), QString()), QStringLiteral("GetStatus(1, 4)")},
               Sequence(1, false, 167, 79, 60, 0), {QStringLiteral("Close(1)")}}),
         {}, {}},
        {"connect only with an empty address asks nothing and fails",
         [](PrinterDialogValues& d) {
             Network(d, QStringLiteral("10.0.0.5"), QString());
             d.chkNetConnectOnly = 1;
         },
         {{QStringLiteral("GetStatus(1, 4)"), -2}}, {},
         {Open(QStringLiteral("NETBOX:"), QString()), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("Close(1)")},
         {kNetFailed}, {kNetFailedLog}},
        {"network without a new address", [](PrinterDialogValues& d) { Network(d, QStringLiteral("  "), QString()); },
         {}, {}, {}, {kNoAddress}, {}},
        {"type 0 does nothing", [](PrinterDialogValues& d) { d.cboPrinterType = 0; }, {}, {}, {}, {}, {}},
        {"type 10 does nothing", [](PrinterDialogValues& d) { d.cboPrinterType = 10; }, {}, {}, {}, {}, {}},
        {"no access code: serial sends nothing", [](PrinterDialogValues&) {}, {}, {}, {}, {kNoAccessCode},
         {QStringLiteral("SrvMPConfigCOM: Configuration failed. No valid service access code is set (value "
                         "dwServiceAccessCode under HKEY_LOCAL_MACHINE\\SOFTWARE\\Dralo\\Kevra\\QelServer).")},
         [](CoreFixture& f, ComApiFake&) { SetAccessCode(*f.core, QStringLiteral("0")); }},
        {"no access code: network sends nothing and asks nothing",
         [](PrinterDialogValues& d) { Network(d, QStringLiteral("10.0.0.5"), QString()); }, {}, {}, {},
         {kNoAccessCode},
         {QStringLiteral("SrvMPConfigNET: Configuration failed. No valid service access code is set (value "
                         "dwServiceAccessCode under HKEY_LOCAL_MACHINE\\SOFTWARE\\Dralo\\Kevra\\QelServer).")},
         [](CoreFixture& f, ComApiFake&) { SetAccessCode(*f.core, QString(), REG_SZ); }},
        {"a run-time failure inside the sequence is logged with the last value and closes",
         [](PrinterDialogValues&) {}, {}, {},
         Join({{Open(kCom1, k9600), QStringLiteral("GetStatus(1, 4)")}, Sequence(1, true, 167, 79, 60, 0).mid(0, 15),
               {QStringLiteral("Close(1)")}}),
         {kSerialFailed},
         {QStringLiteral("SrvMPConfigCOM failed. Error: 453 Can't find DLL entry point Printer_SetCounter in "
                         "COMAPI32\rCOMAPI Err: 1")},
         [](CoreFixture&, ComApiFake& fake) { fake.functions.Printer_SetCounter = nullptr; }},
        {"a feed beyond 16 bits is refused before anything is sent",
         [](PrinterDialogValues& d) { d.cmdAdvancedUserData = QStringLiteral("0;70000;0"); }, {}, {}, {},
         {kSerialFailed}, {QStringLiteral("SrvMPConfig failed. Error: 6 Overflow")}},
    };
}

TEST(PrinterConfiguration, SendsTheExpectedCallsForEachDialogSetting) {
    for (const ConfigCase& c : ConfigCases()) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        ComApiFake fake;
        SetAccessCode(*f.core, kAccessCode);
        for (const auto& [call, result] : c.answers) fake.answer(call, result);
        f.box.answers.assign(c.operatorAnswers.begin(), c.operatorAnswers.end());
        if (c.setup) c.setup(f, fake);
        PrinterDialogValues dialog;
        c.dialog(dialog);

        PrinterConfiguration(*f.core, fake.source()).SrvMPConfig(dialog);

        EXPECT_EQ(fake.calls, c.calls);
        QStringList boxes;
        for (const MessageBoxRequest& r : f.box.shown) {
            boxes.append(Describe(r).replace(f.core->registry.ScopeFile(RegRoot::HKEY_LOCAL_MACHINE),
                                             QStringLiteral("<machine file>")));
            EXPECT_EQ(r.title, f.core->g.gsAppTitle);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(f.LogEntries(), c.log);
        EXPECT_TRUE(f.box.answers.empty()) << "a planned answer was not asked for";
    }
}

TEST(PrinterConfiguration, ReaddressingMovesTheDialogsCurrentAddressOnlyOnSuccess) {
    CoreFixture f;
    ComApiFake fake;
    SetAccessCode(*f.core, kAccessCode);
    PrinterConfiguration configuration(*f.core, fake.source());
    PrinterDialogValues dialog;
    Network(dialog, QStringLiteral("10.0.0.5"), QString());

    f.box.answers = {MsgAnswer::No};
    configuration.SrvMPConfig(dialog);
    EXPECT_EQ(dialog.txtNetIPUserData, QString());

    f.box.answers = {MsgAnswer::Yes};
    configuration.SrvMPConfig(dialog);
    EXPECT_EQ(dialog.txtNetIPUserData, QStringLiteral("10.0.0.5"));

    // The fake and the box keep adding to their records over several runs. Both are emptied so
    // that the first call and the absence of boxes below belong to the third run alone.
    fake.calls.clear();
    f.box.shown.clear();
    configuration.SrvMPConfig(dialog);
    // An assertion that ends the test is needed here, because first() may not be called on an
    // empty list.
    ASSERT_FALSE(fake.calls.isEmpty());
    EXPECT_EQ(fake.calls.first(), Open(QStringLiteral("NETBOX:10.0.0.5"), QString()));
    EXPECT_TRUE(f.box.shown.isEmpty());
}

// A row for the routine that takes port and rate as text instead of a dialog and reports success
// through its return value.
struct Com2Case {
    const char* name;
    QString port;
    QString baud;
    std::vector<std::pair<QString, qint32>> answers;
    std::function<void(ComApiFake&)> setup;
    QStringList calls;
    bool ok;
    // At most one entry is expected; an empty text stands for no entry at all.
    QString log;
};

// The short re-configuration sends no access code, so it runs without one.
TEST(PrinterConfiguration, ShortSerialReconfiguration) {
    // The rate is tried as asked first, then at 9600 with parameter 30 carrying the wanted rate.
    // Each result picks its own error text: -1 for the lock logs "Generellt fel", and 0 for
    // parameter 30 counts as a refusal and logs "Okänt fel". Every failing row still closes its
    // port, even when Printer_GetStatus is null and no call has given a value, which is why 0 is
    // logged there.
    const std::vector<Com2Case> cases = {
        {"57600 on a printer at 9600 reopens the port text unchanged", QStringLiteral("COM2:"),
         QStringLiteral("57600"), {{QStringLiteral("GetStatus(1, 4)"), -2}}, {},
         {Open(QStringLiteral("COM2:"), k57600), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("Close(1)"),
          Open(QStringLiteral("COM2:"), k9600), QStringLiteral("GetStatus(2, 4)"),
          QStringLiteral("SetParameter(2, 30, 57600)"), QStringLiteral("SetParameter(2, 34, 2000)"),
          QStringLiteral("LockParameters(2)"), QStringLiteral("ServiceCommand(2, 3196, \"\", 255)"),
          QStringLiteral("Close(2)")},
         true, {}},
        {"9600 answered at once", kCom1, QStringLiteral("9600"), {}, {},
         {Open(kCom1, k9600), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("SetParameter(1, 34, 2000)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("ServiceCommand(1, 3196, \"\", 255)"),
          QStringLiteral("Close(1)")},
         true, {}},
        {"another rate opens with the bare line settings", kCom1, QStringLiteral("19200"),
         {{QStringLiteral("GetStatus(1, 4)"), -2}}, {},
         {Open(kCom1, QStringLiteral(",n,8,1,x")), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("Close(1)"),
          Open(kCom1, QStringLiteral(",n,8,1,x")), QStringLiteral("GetStatus(2, 4)"),
          QStringLiteral("SetParameter(2, 30, 19200)"), QStringLiteral("SetParameter(2, 34, 2000)"),
          QStringLiteral("LockParameters(2)"), QStringLiteral("ServiceCommand(2, 3196, \"\", 255)"),
          QStringLiteral("Close(2)")},
         true, {}},
        {"a refused rate ends it", kCom1, QStringLiteral("57600"),
         {{QStringLiteral("GetStatus(1, 4)"), -2}, {QStringLiteral("SetParameter(2, 30, 57600)"), 0}}, {},
         {Open(kCom1, k57600), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("Close(1)"), Open(kCom1, k9600),
          QStringLiteral("GetStatus(2, 4)"), QStringLiteral("SetParameter(2, 30, 57600)"), QStringLiteral("Close(2)")},
         false, QStringLiteral("SrvMPConfigCOM2: Configuration failed. COMAPI Error: Okänt fel")},
        {"a failed lock ends it", kCom1, QStringLiteral("9600"), {{QStringLiteral("LockParameters(1)"), -1}}, {},
         {Open(kCom1, k9600), QStringLiteral("GetStatus(1, 4)"), QStringLiteral("SetParameter(1, 34, 2000)"),
          QStringLiteral("LockParameters(1)"), QStringLiteral("Close(1)")},
         false, QStringLiteral("SrvMPConfigCOM2: Configuration failed. COMAPI Error: Generellt fel")},
        {"a run-time failure before any answer logs value 0", kCom1, QStringLiteral("9600"), {},
         [](ComApiFake& fake) { fake.functions.Printer_GetStatus = nullptr; },
         {Open(kCom1, k9600), QStringLiteral("Close(1)")}, false,
         QStringLiteral("SrvMPConfigCOM2 failed. Error: 453 Can't find DLL entry point Printer_GetStatus in "
                        "COMAPI32\rCOMAPI Err: 0")},
    };
    for (const Com2Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        ComApiFake fake;
        for (const auto& [call, result] : c.answers) fake.answer(call, result);
        if (c.setup) c.setup(fake);

        EXPECT_EQ(PrinterConfiguration(*f.core, fake.source()).SrvMPConfigCOM2(c.port, c.baud), c.ok);
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(f.LogEntries(), c.log.isEmpty() ? QStringList() : QStringList{c.log});
    }
}

// Checks the conversion by itself, apart from any port. The rows for types 1 and 9 use the same
// steps as the serial rows above, so the strobe and speed expected there can be traced to here.
TEST(PrinterConfiguration, ConvertsStepsPerPrinterType) {
    struct Case {
        qint32 type, s, v;
        std::optional<std::pair<int, int>> values;
    };
    // Types 0 and 10 have no conversion and yield no value, which matches the rows above where
    // those types send nothing.
    const std::vector<Case> cases = {
        {1, 4, 2, {{167, 79}}}, {9, 9, 7, {{1000, 150}}}, {3, 0, 1, {{200, 104}}},
        {2, 9, 0, {{700, 60}}}, {7, 5, 3, {{422, 131}}},  {0, 4, 2, {}}, {10, 4, 2, {}},
    };
    for (const Case& c : cases) {
        const auto a = ConvertAdjustment(c.type, c.s, c.v);
        // Stops the test on a mismatch, because the lines below read the expected pair whenever
        // the conversion gave a result, and an empty optional must not be read.
        ASSERT_EQ(a.has_value(), c.values.has_value()) << c.type;
        if (a) {
            EXPECT_EQ(a->strobe, c.values->first) << c.type;
            EXPECT_EQ(a->speed, c.values->second) << c.type;
        }
    }
}

// Valid codes run from 1 to 99999999, whether stored as a number or as text. Anything else reads
// as no code, the state in which a full configuration sends nothing.
TEST(PrinterConfiguration, TheAccessCodeIsAnInstallationSettingOfAtMostEightDigits) {
    struct Case {
        QString stored;
        qint32 type;
        std::optional<qint32> code;
    };
    // The rows sit on the limits: 99999999 is accepted, 100000000 has nine digits and is not. The
    // text 4821x574 is refused as a whole instead of being read as 4821.
    const std::vector<Case> cases = {
        {QStringLiteral("48213574"), REG_DWORD, 48213574}, {QStringLiteral("48213574"), REG_SZ, 48213574},
        {QStringLiteral("99999999"), REG_DWORD, 99999999}, {QStringLiteral("100000000"), REG_DWORD, {}},
        {QStringLiteral("0"), REG_DWORD, {}},               {QStringLiteral("-5"), REG_SZ, {}},
        {QStringLiteral("4821x574"), REG_SZ, {}},
    };
    for (const Case& c : cases) {
        CoreFixture f;
        // A new fixture must hold no code; otherwise the rows that expect none could not show that
        // the stored value was refused.
        EXPECT_EQ(ReadServiceAccessCode(f.core->registry), std::nullopt) << "set before the test";
        SetAccessCode(*f.core, c.stored, c.type);
        EXPECT_EQ(ReadServiceAccessCode(f.core->registry), c.code) << c.stored.toStdString();
    }
}

}  // namespace
