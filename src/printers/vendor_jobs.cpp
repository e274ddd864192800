/*
 * Calls the vendor's COMAPI32 library through a session object and builds short printer jobs from
 * those calls. A job opens the connection, runs its steps and closes it again; the steps hand back
 * nothing on success or the library code that stopped them. Codes, status bits and exceptions all
 * end as one result text, OK or ERR with a reason, so callers need no handler for a failed job.
 * The status poll uses the same result texts and status decoding for its direct check.
 */
#include "printers/vendor_jobs.h"

#include "core/core_context.h"
#include "core/cp1252.h"
#include "core/error.h"
#include "core/lookups.h"
#include "core/strings.h"

#include <QFileInfo>

namespace {

const QString kTab = QStringLiteral("\t");
// Print mode of the vendor library: print the label as it is laid out.
const QString kPrintMode = QStringLiteral("i");

// Error number of a library entry point that is not there.
constexpr qint32 kEntryPointMissing = 453;
// Error number of a failure that carries no number of its own.
constexpr qint32 kInternalError = 51;

// Checks an entry point before it is called, since calling a null function pointer is undefined.
// The Failure names the function and stays apart from the library's own negative codes, which are
// returned and not thrown.
template <typename Function>
Function Require(Function function, const char* name) {
    if (function == nullptr) {
        throw Failure(kEntryPointMissing,
                      QStringLiteral("Can't find DLL entry point %1 in COMAPI32").arg(QLatin1String(name)));
    }
    return function;
}

}  // namespace

// Call this only inside a catch handler: it rethrows the exception being handled to find its type,
// and with none active the bare throw ends the program. A Failure keeps its own number; the others
// get kInternalError.
Failure CurrentFailure() {
    try {
        throw;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::exception& e) {
        return Failure(kInternalError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Failure(kInternalError, QStringLiteral("Internal error"));
    }
}

QString ResultTextOK() { return QStringLiteral("OK") + kTab; }

QString ResultTextError(const QString& reason) { return QStringLiteral("ERR") + kTab + reason; }

// Compares the whole first field, so the text after the TAB has no influence.
bool ResultTextIsOK(const QString& result) {
    return StrGetField(result, kTab, 1) == QLatin1String("OK");
}

QString ResultTextReason(const QString& result) { return StrGetField(result, kTab, 2); }

// Codes without a text of their own, 0 among them, give 13007. The harmless -7 of SendLayout and
// -6 of PrintLabel are filtered out in PrintLabelSteps and do not get here from it.
QString MPErrorText(Texts& texts, qint32 code) {
    qint32 id = 13007;
    switch (code) {
    case -1: id = 13002; break;
    case -2: id = 13003; break;
    case -3: id = 13004; break;
    case -4: id = 13005; break;
    case -5: id = 13009; break;
    case -8: id = 13006; break;
    default: break;
    }
    return texts.LangGetString(id, QString());
}

// The status is a set of bits: 5 (4 and 1) reports text 13009, and 9 (8 and 1) reports 13005. Bits
// other than 1, 4 and 8 are ignored, so 2 alone gives OK.
QString MPStatusText(Texts& texts, qint32 status) {
    // Ribbon before paper before head: the first of them that is set is the
    // one the operator is told about.
    if (status & 4) return ResultTextError(MPErrorText(texts, -5));
    if (status & 1) return ResultTextError(MPErrorText(texts, -4));
    if (status & 8) return ResultTextError(texts.LangGetString(13010, QString()));
    return ResultTextOK();
}

// Negative values are error codes and must be split off before the bit tests: -1 has every bit set
// and would be reported as bit 4.
QString MPCheckResultText(Texts& texts, qint32 status) {
    return status < 0 ? ResultTextError(MPErrorText(texts, status)) : MPStatusText(texts, status);
}

// The source is asked again at each call, so an unloaded library shows up as a Failure at the
// first use and not when the session is created.
const ComApiFunctions& ComApiSession::Functions() const {
    if (!source_) throw Failure(ErrorNumber::CantCreateObject, QStringLiteral("COMAPI32 is not loaded"));
    return source_();
}

// A handle below 1 means no connection, which the caller has to test. The converted strings are
// temporaries that live until the call returns. A second Open overwrites the handle, so Close
// comes first.
qint32 ComApiSession::Open(const QString& port, const QString& settings, const QString& mode) {
    const auto open = Require(Functions().Printer_Open, "Printer_Open");
    handle_ = open(ToCp1252(port).constData(), ToCp1252(settings).constData(),
                   ToCp1252(mode).constData());
    return handle_;
}

// Swallows every failure, a library that is not loaded included, so that closing cannot replace
// the result the caller already has.
void ComApiSession::Close() {
    try {
        const auto close = Functions().Printer_Close;
        if (close != nullptr) close(handle_);
    } catch (...) {
    }
    handle_ = 0;
}

qint32 ComApiSession::GetStatus(qint32 request) {
    return Returned(Require(Functions().Printer_GetStatus, "Printer_GetStatus")(handle_, request));
}

qint32 ComApiSession::SetParameter(qint32 number, qint32 value) {
    return Returned(
        Require(Functions().Printer_SetParameter, "Printer_SetParameter")(handle_, number, value));
}

qint32 ComApiSession::LockParameters() {
    return Returned(Require(Functions().Printer_LockParameters, "Printer_LockParameters")(handle_));
}

qint32 ComApiSession::ServiceCommand(qint32 code, const QString& input) {
    const auto command = Require(Functions().Printer_ServiceCommand, "Printer_ServiceCommand");
    // The library gets a writable buffer for its reply, but the reply is dropped here; the caller
    // sees only the return code.
    QByteArray reply(kReplyBufferSize, '\0');
    return Returned(
        command(handle_, code, ToCp1252(input).constData(), reply.data(), kReplyBufferSize));
}

qint32 ComApiSession::GetCounter(qint32 counter, qint32 (&values)[5]) {
    const auto get = Require(Functions().Printer_GetCounter, "Printer_GetCounter");
    int32_t v[5] = {0, 0, 0, 0, 0};
    const qint32 result = get(handle_, counter, &v[0], &v[1], &v[2], &v[3], &v[4]);
    // Copied whatever the return code is; a value the library does not write reads as 0.
    for (int i = 0; i < 5; ++i) values[i] = v[i];
    return Returned(result);
}

qint32 ComApiSession::SetCounter(qint32 counter, qint32 value, qint32 arg1, qint32 arg2,
                                 qint32 arg3) {
    return Returned(Require(Functions().Printer_SetCounter, "Printer_SetCounter")(
        handle_, counter, value, arg1, arg2, arg3));
}

qint32 ComApiSession::Init(const QString& mode) {
    return Returned(Require(Functions().Printer_Init, "Printer_Init")(handle_, ToCp1252(mode).constData()));
}

qint32 ComApiSession::SendLayout(const QString& path) {
    return Returned(Require(Functions().Printer_SendLayout, "Printer_SendLayout")(
        handle_, ToCp1252(path).constData()));
}

qint32 ComApiSession::SendVariable(const QString& text, qint32 count) {
    return Returned(Require(Functions().Printer_SendVariable, "Printer_SendVariable")(
        handle_, ToCp1252(text).constData(), count));
}

qint32 ComApiSession::PrintLabel(qint32 count, const QString& mode) {
    return Returned(Require(Functions().Printer_PrintLabel, "Printer_PrintLabel")(
        handle_, count, ToCp1252(mode).constData()));
}

// The order matters: layout, then variables in list order, then the print, ending at the first
// failure. Without a layout the label is printed with the one the printer already holds.
std::optional<qint32> PrintLabelSteps(ComApiSession& session, const std::optional<QString>& layout,
                                      const QStringList& variables, qint32 copies) {
    if (layout) {
        // -7: the printer holds this layout already.
        const qint32 sent = session.SendLayout(*layout);
        // For a layout 0 counts as sent, whereas a variable or a print needs at least 1.
        if (sent < 0 && sent != -7) return sent;
    }
    for (const QString& variable : variables) {
        const qint32 sent = session.SendVariable(variable, 1);
        if (sent < 1) return sent;
    }
    // -6: the label was printed all the same.
    const qint32 printed = session.PrintLabel(copies, kPrintMode);
    if (printed < 1 && printed != -6) return printed;
    return std::nullopt;
}

QString VendorJobs::TestLabelText() const {
    return core_.g.gsAppTitle + QStringLiteral(" v") + QString::number(KEVRA_VERSION_MAJOR) +
           QLatin1Char('.') + QString::number(KEVRA_VERSION_MINOR) + QLatin1Char('.') +
           QString::number(KEVRA_VERSION_PATCH);
}

QString VendorJobs::TestLabelPath() const {
    // The library opens the path as the platform spells it, so the separator
    // after the folder is the platform's own.
#if defined(Q_OS_WIN)
    return StrAddBackslash(core_.programFolder) + QStringLiteral("0.lbl");
#else
    const QString& folder = core_.programFolder;
    // An empty folder gives the relative name 0.lbl; "/a" gives "/a/0.lbl" and "/a/" gives the
    // same without a doubled separator.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + QStringLiteral("0.lbl");
    return folder + QStringLiteral("/0.lbl");
#endif
}

// The steps run only on an open connection. Exceptions are logged under name, while a failure code
// from the library goes into the result text alone.
QString VendorJobs::RunJob(const QString& name, const QString& port, const QString& settings,
                           const Steps& steps) {
    ComApiSession session(api_);
    QString result;
    try {
        const qint32 handle = session.Open(TrimBlanks(port), TrimBlanks(settings), QStringLiteral("m"));
        if (handle < 1) {
            result = ResultTextError(core_.texts.LangGetString(12038, QString()));
        } else if (const std::optional<qint32> failed = steps(session)) {
            // The optional is tested for presence and not for its value, so a step that hands back
            // 0 has failed too.
            result = ResultTextError(MPErrorText(core_.texts, *failed));
        } else {
            result = ResultTextOK();
        }
    } catch (...) {
        const Failure failure = CurrentFailure();
        core_.log.LogWrite(name + QStringLiteral(" failed. Error: ") + failure.text());
        result = ResultTextError(QStringLiteral("Error: ") + failure.text());
    }
    // The connection never outlives the job, whatever happened above.
    session.Close();
    return result;
}

QString VendorJobs::SrvMPTestPrint(const QString& port, const QString& settings) {
    return RunJob(QStringLiteral("SrvMPTestPrint"), port, settings,
                  [this](ComApiSession& s) -> std::optional<qint32> {
                      // Something in the test label's place that is no layout
                      // file (a link out of the program folder, a FIFO) is not
                      // sent; a missing one the library reports itself.
                      const QFileInfo file(TestLabelPath());
                      // exists() follows links and is false for a dangling one, hence the extra
                      // isSymLink(). Only when nothing at all stands at the path does the job go
                      // on without a usable template.
                      if ((file.exists() || file.isSymLink()) && !SrvTemplateFilePath(core_, 0)) return kComApiFileError;
                      // The layout is sent every time, with the title and version as its one
                      // variable, for a single copy.
                      return PrintLabelSteps(s, TestLabelPath(), {TestLabelText()}, 1);
                  });
}

QString VendorJobs::SrvMPClear(const QString& port, const QString& settings) {
    return RunJob(QStringLiteral("SrvMPClear"), port, settings,
                  [](ComApiSession& s) -> std::optional<qint32> {
                      const qint32 r = s.Init(QStringLiteral("a"));
                      if (r < 1) return r;
                      return std::nullopt;
                  });
}

// Three calls in a fixed order, each made only after the one before returned at least 1: if
// LockParameters gives 0, command 3196 is not sent and the result carries text 13007.
QString VendorJobs::SrvMPCal(const QString& port, const QString& settings) {
    return RunJob(QStringLiteral("SrvMPCal"), port, settings,
                  [](ComApiSession& s) -> std::optional<qint32> {
                      qint32 r = s.ServiceCommand(44, QString());
                      if (r < 1) return r;
                      r = s.LockParameters();
                      if (r < 1) return r;
                      r = s.ServiceCommand(3196, QString());
                      if (r < 1) return r;
                      return std::nullopt;
                  });
}
