#pragma once
#include "printers/qel_printer.h"

// A component object that never starts a print or a check, for running the
// request road without printers: a dispatched printer stays Working and
// every job stays queued.
class IdlePrinter : public QelPrinter {
public:
    QString Result() const override { return QStringLiteral("ERR\t"); }
    bool StartCheck() override { return false; }
    bool StartPrintJob() override { return false; }
};

inline QelPrinterFactory IdlePrinterFactory() {
    return [](qint32) { return std::make_unique<IdlePrinter>(); };
}
