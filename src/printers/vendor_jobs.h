#pragma once
#include "core/error.h"
#include "platform/comapi/comapi32.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct CoreContext;
class Texts;

// Where the vendor library's twelve functions come from: the library loaded
// from the program folder, or a fake in tests. A source that cannot deliver
// them (no library, a missing name) throws Failure, which the printer jobs
// trap like any other run-time failure.
using ComApiSource = std::function<const ComApiFunctions&()>;

// Inside a catch block: the failure being handled, as the program's Failure;
// anything that is not one gets the number of an internal error.
Failure CurrentFailure();

// The outcome of every printer operation as one text: "OK" and a TAB, or
// "ERR", a TAB and the reason. Readers split it at the TAB.
QString ResultTextOK();
QString ResultTextError(const QString& reason);
// Only a first field of exactly "OK" is a success.
bool ResultTextIsOK(const QString& result);
QString ResultTextReason(const QString& result);

// The words for a negative result code of the library, and the result text
// for the status bits of Printer_GetStatus.
QString MPErrorText(Texts& texts, qint32 code);
QString MPStatusText(Texts& texts, qint32 status);
// The result text of a check from what Printer_GetStatus returned: below 0
// the library's error, otherwise the status bits.
QString MPCheckResultText(Texts& texts, qint32 status);

// One printer connection's calls through the library. Texts go out as
// Windows-1252. The handle is whatever Printer_Open returned (0 before it
// returned), so that Close can always be called with it. lastResult() is the
// value the last call after the open returned, for the failure lines.
class ComApiSession {
public:
    explicit ComApiSession(const ComApiSource& source) : source_(source) {}
    ComApiSession(const ComApiSession&) = delete;
    ComApiSession& operator=(const ComApiSession&) = delete;

    qint32 Open(const QString& port, const QString& settings, const QString& mode);
    // Closes the current handle and forgets it; whatever goes wrong is ignored.
    void Close();
    qint32 GetStatus(qint32 request);
    qint32 SetParameter(qint32 number, qint32 value);
    qint32 LockParameters();
    // The reply is received into a buffer of its own and not used.
    qint32 ServiceCommand(qint32 code, const QString& input);
    qint32 GetCounter(qint32 counter, qint32 (&values)[5]);
    qint32 SetCounter(qint32 counter, qint32 value, qint32 arg1, qint32 arg2, qint32 arg3);
    qint32 Init(const QString& mode);
    qint32 SendLayout(const QString& path);
    qint32 SendVariable(const QString& text, qint32 count);
    qint32 PrintLabel(qint32 count, const QString& mode);

    qint32 handle() const { return handle_; }
    qint32 lastResult() const { return lastResult_; }

    static constexpr qint32 kReplyBufferSize = 255;

private:
    const ComApiFunctions& Functions() const;
    qint32 Returned(qint32 value) {
        lastResult_ = value;
        return value;
    }

    ComApiSource source_;  // a copy: sessions are often made from a temporary source
    qint32 handle_ = 0;
    qint32 lastResult_ = 0;
};

// The library's result for a file it cannot read ("Allvarligt filfel"); also
// what a layout file gives that the program will not send.
constexpr qint32 kComApiFileError = -3;

// The steps that print one label on an open connection: the layout when
// one is given, each variable in turn, then the label itself in copies. The
// value of the first step that failed, or nothing when all passed. It touches
// nothing but the session, so that a worker thread may run it.
std::optional<qint32> PrintLabelSteps(ComApiSession& session, const std::optional<QString>& layout,
                                      const QStringList& variables, qint32 copies);

// The maintenance jobs of the printer dialog: test label, clear memory and
// calibrate. Each opens its own connection from a port text and a settings
// text, runs its steps and closes the connection again on every path.
class VendorJobs {
public:
    VendorJobs(CoreContext& core, ComApiSource api) : core_(core), api_(std::move(api)) {}

    QString SrvMPTestPrint(const QString& port, const QString& settings);
    QString SrvMPClear(const QString& port, const QString& settings);
    QString SrvMPCal(const QString& port, const QString& settings);

    // The text that the test label prints: the program title and version.
    QString TestLabelText() const;
    // The layout of the test label, beside the program.
    QString TestLabelPath() const;

private:
    // The steps return the value of the first step that failed, or nothing
    // when every step passed.
    using Steps = std::function<std::optional<qint32>(ComApiSession&)>;
    QString RunJob(const QString& name, const QString& port, const QString& settings,
                   const Steps& steps);

    CoreContext& core_;
    ComApiSource api_;
};
