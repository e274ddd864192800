#pragma once
#include "core/log.h"
#include "printers/qel_printer.h"
#include "printers/vendor_jobs.h"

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
// hand them to a worker thread of their own, which makes the vendor library's
// calls and nothing else: it reads no member but the atomic cancelled_, no
// text, no log and no model.
// It hands back plain result codes, which are queued to this object's thread
// (the window's thread); there the result text is made (texts through the
// string table), the component's log is written, the object becomes idle and
// the event is emitted. So every start that returned true gives exactly one
// event, on the window's thread, after the start call has returned, whatever
// the printer did meanwhile. Destroying the object lets a running worker end
// after its current library call (each bounded by the library's timeout) and
// waits for that; the operation's event is then never emitted.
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
    bool Start(Operation operation, std::function<Outcome(ComApiSession&)> steps);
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
    // Whether the object is going, read by the worker. There is one worker
    // at a time, and both the next start and the destructor join it first.
    // The destructor joins before the object's QObject part goes, so an
    // outcome that was posted all the same is removed with its events.
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

// The factory of the program: component objects on the library in the
// program folder.
QelPrinterFactory VendorQelPrinterFactory(CoreContext& core, ComApiSource api);
