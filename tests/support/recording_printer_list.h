#pragma once
#include "core/report_list.h"
#include "printers/printer_list_port.h"
#include "printers/slots.h"

#include <QStringList>

// The printer list as the window's lists keep it, reduced to what the
// printer floor sees: one row per printer (tag = its number) with one status
// cell, and a record of every status setting.
class RecordingPrinterList : public PrinterListPort {
public:
    ReportList& printerList() override { return list; }
    int SrvListAddPrinter(const PrinterSlot& slot) override {
        ListRow row;
        row.text = slot.DisplayText;
        row.tag = QString::number(slot.Id);
        row.cells.append(ListCell{});
        return list.append(row);
    }
    void SrvListSetPrinterStatus(qint32 id, const QString& key, const QString& text) override {
        statuses << QStringLiteral("%1 %2 %3").arg(id).arg(key, text);
        const int position = list.findByTag(QString::number(id));
        if (position < 0) return;
        list.setCellReportIcon(position, 1, key);
        list.setCellText(position, 1, text);
    }

    ReportList list;
    QStringList statuses;
};
