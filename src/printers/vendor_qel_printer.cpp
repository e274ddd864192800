#include "printers/vendor_qel_printer.h"

#include "core/core_context.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "printers/label_limits.h"

#include <QDir>
#include <QMetaObject>

#include <cerrno>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const QString kTab = QStringLiteral("\t");

QString OperationName(bool check) { return check ? QStringLiteral("Check") : QStringLiteral("PrintJob"); }

// Adds one to an event descriptor: the other side's read returns.
void Signal(int fd) {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace

VendorQelPrinter::VendorQelPrinter(CoreContext& core, ComApiSource api, QObject* parent)
    : QelPrinter(parent), core_(core), api_(std::move(api)), log_(core.programFolder) {}

VendorQelPrinter::~VendorQelPrinter() {
    if (!handover_) return;
    handover_->cancelled = true;
    Signal(handover_->taskFd);
    worker_.join();
    doneNotifier_.reset();
    ::close(handover_->taskFd);
    ::close(handover_->doneFd);
}

bool VendorQelPrinter::StartCheck() {
    return Start(Operation::Check, [](ComApiSession& session) -> Outcome {
        Outcome outcome;
        // A negative status is not put into failed; Finish hands it to MPCheckResultText, which
        // tells errors from status bits.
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
    if (!handover_) {
        // One worker for the object's life: a print costs no thread of its own.
        const int taskFd = ::eventfd(0, EFD_CLOEXEC);
        const int doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (taskFd < 0 || doneFd < 0) {
            if (taskFd >= 0) ::close(taskFd);
            if (doneFd >= 0) ::close(doneFd);
            return false;
        }
        handover_ = std::make_unique<Handover>();
        handover_->taskFd = taskFd;
        handover_->doneFd = doneFd;
        doneNotifier_ = std::make_unique<QSocketNotifier>(doneFd, QSocketNotifier::Read);
        connect(doneNotifier_.get(), &QSocketNotifier::activated, this, &VendorQelPrinter::TakeOutcome);
        worker_ = std::thread([handover = handover_.get(), api = api_] { Work(*handover, api); });
    }
    busy_ = true;
    operation_ = operation;
    result_.clear();
    handover_->task = Task{TrimBlanks(Port), TrimBlanks(PortSettings), std::move(steps)};
    Signal(handover_->taskFd);
    return true;
}

void VendorQelPrinter::Work(Handover& handover, const ComApiSource& api) {
    for (;;) {
        uint64_t count = 0;
        if (::read(handover.taskFd, &count, sizeof count) < 0 && errno == EINTR) continue;
        if (handover.cancelled) return;
        if (!handover.task) continue;
        Task task = std::move(*handover.task);
        handover.task.reset();
        Outcome outcome;
        {
            ComApiSession session(api);
            try {
                const qint32 handle = session.Open(task.port, task.settings, QStringLiteral("m"));
                if (handle >= 1 && !handover.cancelled) outcome = task.steps(session);
                outcome.handle = handle;
            } catch (...) {
                outcome.failure = CurrentFailure();
            }
            try {
                session.Close();
            } catch (...) {
            }
        }
        // The task's copies of the job's texts go here, on this thread.
        task = Task();
        if (handover.cancelled) return;
        handover.outcome = std::move(outcome);
        Signal(handover.doneFd);
    }
}

void VendorQelPrinter::TakeOutcome() {
    uint64_t count = 0;
    if (::read(handover_->doneFd, &count, sizeof count) < 0) return;
    std::optional<Outcome> outcome;
    outcome.swap(handover_->outcome);
    // Finished from the queue rather than from inside the notifier's signal:
    // a handler of the event may start the next operation or release this
    // object, and the notifier must not be under it then.
    if (outcome && busy_)
        QMetaObject::invokeMethod(
            this, [this, outcome = *outcome] { Finish(operation_, outcome); }, Qt::QueuedConnection);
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

// The factory holds core by reference, so core must outlive it and the objects it makes; the
// number it is called with is not used.
QelPrinterFactory VendorQelPrinterFactory(CoreContext& core, ComApiSource api) {
    return [&core, api](qint32) -> std::unique_ptr<QelPrinter> {
        return std::make_unique<VendorQelPrinter>(core, api);
    };
}
