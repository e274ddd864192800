#pragma once
#include "core/error.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The printer component: one object per printer slot, which prints a job or
// checks a printer's status and reports the end of either with an event.
//
// The server sets the properties, calls a start method and later receives
// MPCheckFinished or MPPrintJobFinished; Result() then holds that
// operation's result text ("OK" and a TAB, or "ERR", a TAB and the reason).
//
// Contract that every implementation keeps:
// - A start that returns true is followed by exactly one event, delivered
//   on the thread that owns the object (the window's thread), never from
//   inside the start call itself.
// - A start while an operation is running returns false and changes nothing.
// - Result() is set before its event is emitted and stays until the next
//   start.
class QelPrinter : public QObject {
    Q_OBJECT
public:
    explicit QelPrinter(QObject* parent = nullptr) : QObject(parent) {}
    ~QelPrinter() override = default;

    qint32 PrinterId = 0;
    QString Port;
    QString PortSettings;
    bool SendTemplate = false;
    qint32 JobId = 0;
    QString JobText;
    qint32 TemplateId = 0;

    virtual QString Result() const = 0;
    virtual bool StartCheck() = 0;
    virtual bool StartPrintJob() = 0;

signals:
    void MPCheckFinished();
    void MPPrintJobFinished();
};

// Creates the component object for slot 1..5. Throws Failure when the object
// cannot be created (number 441 when the component is missing altogether).
using QelPrinterFactory = std::function<std::unique_ptr<QelPrinter>(qint32 slot)>;

// The error number of a component that is not installed: creation ends at
// once instead of being retried.
namespace ErrorNumber {
constexpr qint32 ComponentNotRegistered = 441;
}  // namespace ErrorNumber
