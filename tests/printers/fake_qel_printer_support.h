#pragma once
#include "printers/qel_printer.h"

#include <QMetaObject>
#include <QStringList>
#include <functional>

// A component whose starts are answered from the test: each start is
// recorded with the properties it saw; a started check or print ends with
// its event on the next turn of the event loop, Result = result.
class FakeQelPrinter : public QelPrinter {
public:
    QString Result() const override { return result; }
    bool StartCheck() override { return Start(QStringLiteral("check"), &QelPrinter::MPCheckFinished); }
    bool StartPrintJob() override { return Start(QStringLiteral("print"), &QelPrinter::MPPrintJobFinished); }

    QString result = QStringLiteral("OK\t");
    bool accept = true;
    // Thrown by the next start instead of answering.
    std::function<void()> onStart;
    // "check 1 COM1: 9600,n,8,1,x"
    QStringList starts;

private:
    bool Start(const QString& what, void (QelPrinter::*event)()) {
        if (onStart) onStart();
        starts << QStringLiteral("%1 %2 %3 %4").arg(what).arg(PrinterId).arg(Port, PortSettings).trimmed();
        if (!accept) return false;
        QMetaObject::invokeMethod(this, [this, event] { emit (this->*event)(); }, Qt::QueuedConnection);
        return true;
    }
};
