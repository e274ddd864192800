#pragma once
#include "core/log.h"
#include "printers/qel_printer.h"
#include "printers/vendor_jobs.h"

#include <QSocketNotifier>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <thread>

struct CoreContext;

// The printer component, working through the vendor library.
//
// Threading: StartCheck and StartPrintJob copy the properties they need and
// hand them to the object's worker thread, made at the first start and kept
// while the object lives, which makes the vendor library's calls and nothing
// else: it touches no text, no log, no model and no member of the object,
// only the hand-over beside it.
// It hands back plain result codes and wakes the object's thread (the
// window's thread) through an event descriptor, so that no memory passes
// through Qt's event queue; there the result text is made (texts through the
// string table), the component's log is written, the object becomes idle and
// the event is emitted. So every start that returned true gives exactly one
// event, on the window's thread, after the start call has returned, whatever
// the printer did meanwhile. Destroying the object lets a running operation
// end after its current library call (each bounded by the library's timeout)
// and waits for that; the operation's event is then never emitted.
class VendorQelPrinter : public QelPrinter {
    Q_OBJECT
public:
    // core: the program folder (layouts, the log) and the string table.
    VendorQelPrinter(CoreContext& core, ComApiSource api, QObject* parent = nullptr);
    ~VendorQelPrinter() override;

    QString Result() const override { return result_; }
    bool StartCheck() override;
    bool StartPrintJob() override;

    // What the worker hands back: the open's value, the value of the print
    // step that failed (none when all passed), what a check's status request
    // returned, or a failure of the library itself.
    struct Outcome {
        qint32 handle = 0;
        std::optional<qint32> failed;
        qint32 status = 0;
        std::optional<Failure> failure;
    };

private:
    enum class Operation { Check, Print };
    struct Task {
        QString port;
        QString settings;
        std::function<Outcome(ComApiSession&)> steps;
    };
    // What the window's thread and the worker share, on the heap beside the
    // object. Two event descriptors hand the turn over: the window's thread
    // writes the task and then taskFd, the worker waits on taskFd, writes the
    // outcome and then doneFd. So the two never use the task or the outcome at
    // once (a start is refused while busy_), and each write orders what was
    // written before it ahead of the other side's read.
    struct Handover {
        std::optional<Task> task;
        std::optional<Outcome> outcome;
        std::atomic<bool> cancelled{false};  // the object is going
        int taskFd = -1;
        int doneFd = -1;
    };
    bool Start(Operation operation, std::function<Outcome(ComApiSession&)> steps);
    static void Work(Handover& handover, const ComApiSource& api);
    void TakeOutcome();
    void Finish(Operation operation, const Outcome& outcome);
    void LogWrite(const QString& text);

    CoreContext& core_;
    ComApiSource api_;
    Log log_;
    QString result_;
    bool busy_ = false;
    // The template this object last printed with on its port: the printer
    // holds it. A print with another one (or after a failed print, or the
    // object's first) sends the layout even when SendTemplate says the
    // printer is current, since the printer may have lost it, and the library
    // answers -7 without sending it again when it has not.
    QString layoutPort_;
    std::optional<qint32> layoutTemplate_;
    std::optional<qint32> printingTemplate_;  // of the print under way
    Operation operation_ = Operation::Check;   // of the start under way
    std::unique_ptr<Handover> handover_;      // with the worker, at the first start
    std::unique_ptr<QSocketNotifier> doneNotifier_;
    std::thread worker_;
};

// The factory of the program: component objects on the library in the
// program folder.
QelPrinterFactory VendorQelPrinterFactory(CoreContext& core, ComApiSource api);
