#include "printers/vendor_qel_printer.h"

#include "core/core_context.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "printers/label_limits.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>

namespace {

const QString kTab = QStringLiteral("\t");

QString OperationName(bool check) { return check ? QStringLiteral("Check") : QStringLiteral("PrintJob"); }

}  // namespace

VendorQelPrinter::VendorQelPrinter(CoreContext& core, ComApiSource api, QObject* parent)
    : QelPrinter(parent), core_(core), api_(std::move(api)), log_(core.programFolder) {}

VendorQelPrinter::~VendorQelPrinter() {
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
}

bool VendorQelPrinter::StartCheck() {
    return Start(Operation::Check, [](ComApiSession& session) -> Outcome {
        Outcome outcome;
        outcome.status = session.GetStatus(4);
        return outcome;
    });
}

bool VendorQelPrinter::StartPrintJob() {
    std::optional<QString> layout;
    // A layout file that is no longer one the program may print (a link to
    // a file outside the program folder, a FIFO) fails as the library fails
    // a file it cannot read, and nothing of it reaches the printer.
    const bool current = layoutTemplate_ == TemplateId && layoutPort_ == TrimBlanks(Port);
    bool refused = false;
    if (SendTemplate || !current) {
        layout = SrvTemplateFilePath(core_, TemplateId);
        refused = !layout;
    }
    const StrFields job(JobText, kTab);
    const qint32 copies = std::max<qint32>(1, NullToLong(job.field(6), 1));
    const QStringList variables = LabelVariables(JobText);
    const bool started = Start(Operation::Print, [=](ComApiSession& session) -> Outcome {
        Outcome outcome;
        outcome.failed = refused ? std::optional<qint32>(kComApiFileError) : PrintLabelSteps(session, layout, variables, copies);
        return outcome;
    });
    if (started) {
        SendTemplate = false;
        printingTemplate_ = TemplateId;
        // Until the print has come back OK nothing is known about what the printer holds.
        layoutTemplate_.reset();
        layoutPort_ = TrimBlanks(Port);
    }
    return started;
}

bool VendorQelPrinter::Start(Operation operation, std::function<Outcome(ComApiSession&)> steps) {
    if (busy_) return false;
    // The previous worker has handed back its outcome; it is at most leaving.
    if (worker_.joinable()) worker_.join();
    busy_ = true;
    result_.clear();
    const QString port = TrimBlanks(Port);
    const QString settings = TrimBlanks(PortSettings);
    worker_ = std::thread([this, api = api_, port, settings, operation, steps = std::move(steps)] {
        Outcome outcome;
        {
            ComApiSession session(api);
            try {
                const qint32 handle = session.Open(port, settings, QStringLiteral("m"));
                if (handle >= 1 && !cancelled_) outcome = steps(session);
                outcome.handle = handle;
            } catch (...) {
                outcome.failure = CurrentFailure();
            }
            try {
                session.Close();
            } catch (...) {
            }
        }
        // Only the flag and the posting touch the object from here: Qt's
        // event queue takes the outcome across to the object's thread.
        if (cancelled_) return;
        QMetaObject::invokeMethod(
            this, [this, operation, outcome] { Finish(operation, outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void VendorQelPrinter::Finish(Operation operation, const Outcome& outcome) {
    const bool check = operation == Operation::Check;
    if (outcome.failure) {
        result_ = ResultTextError(QStringLiteral("Error: ") + outcome.failure->text());
    } else if (outcome.handle < 1) {
        result_ = ResultTextError(core_.texts.LangGetString(12038, QString()));
    } else if (outcome.failed) {
        result_ = ResultTextError(MPErrorText(core_.texts, *outcome.failed));
    } else if (check) {
        result_ = MPCheckResultText(core_.texts, outcome.status);
    } else {
        result_ = ResultTextOK();
        layoutTemplate_ = printingTemplate_;
    }
    LogWrite(QStringLiteral("%1 PId = %2%3 Port = %4 Result = %5")
                 .arg(OperationName(check))
                 .arg(PrinterId)
                 .arg(check ? QString() : QStringLiteral(" JId = %1").arg(JobId), Port,
                      QString(result_).replace(kTab, QStringLiteral(" "))));
    busy_ = false;
    if (check) emit MPCheckFinished();
    else emit MPPrintJobFinished();
}

void VendorQelPrinter::LogWrite(const QString& text) {
    // The component follows the server's logging switch, and its file is
    // that of the week in which the line is written.
    log_.gbUseLog = core_.log.gbUseLog;
    log_.clock = core_.log.clock;
    log_.threadId = core_.log.threadId;
    log_.LogInit(QStringLiteral("QelPrinter"));
    log_.LogWrite(text);
}

QelPrinterFactory VendorQelPrinterFactory(CoreContext& core, ComApiSource api) {
    return [&core, api](qint32) -> std::unique_ptr<QelPrinter> {
        return std::make_unique<VendorQelPrinter>(core, api);
    };
}
