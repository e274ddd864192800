/*
 * Builds and updates the models behind the main window: the printer list, the job list's columns
 * and the status bar. SrvInitMainLists lays out columns and panels first, since the setters write
 * to panels by position. A printer row is then found by the slot Id held in its tag, so adding,
 * updating and setting a status need not share row positions. Traffic pictures are shown by
 * SrvShowTraffic and taken away by the timer.
 */
#include "server/main_lists.h"

#include "core/core_context.h"
#include "core/strings.h"
#include "printers/slots.h"

namespace {
// The printer list's status cell.
constexpr int kStatusCell = 1;

// The panels by position.
constexpr int kServerPanel = 1;
constexpr int kServicePanel = 2;
constexpr int kTrafficPanel = 3;
}  // namespace

// For W = 6000 this gives 4200 and 1710, together 5910. A W below 300 would make the second width
// negative.
std::array<float, 2> PrinterColumnWidths(double W) {
    return {float(W * 7 / 10), float(W * 3 / 10 - 90)};
}

// For W = 6000 this gives 1800, 600, 1800 and 1480, together 5680. The last width turns negative
// once W drops below about 1067.
std::array<float, 4> JobColumnWidths(double W) {
    return {float(W * 3 / 10), float(W * 1 / 10), float(W * 3 / 10), float(W * 3 / 10 - 320)};
}

// L is added to each width, not just the first: L = 100 and W = 6000 give 4300, 1300 and 700.
std::array<float, 3> PanelWidths(double L, double W) {
    return {float(L + W * 7 / 10), float(L + W * 2 / 10), float(L + W * 1 / 10)};
}

MainLists::MainLists(CoreContext& core, PrinterSlots& printers, QObject* parent)
    : QObject(parent), core_(core), printers_(printers) {
    // Only the interval is set here; the timer stays off until SrvShowTraffic starts it.
    tmrTrafficStatus.setInterval(1000);
    connect(&tmrTrafficStatus, &QTimer::timeout, this, &MainLists::tmrTrafficStatus_Timer);
}

void MainLists::SrvInitMainLists(double printerListLeft, double printerListWidth, double jobListWidth,
                                 const QString& computerName) {
    Texts& t = core_.texts;
    const QString none;

    const auto pw = PrinterColumnWidths(printerListWidth);
    lvwPrinter.clearColumns();
    lvwPrinter.addColumn(t.LangGetString(12043, none), pw[0]);
    lvwPrinter.addColumn(t.LangGetString(12044, none), pw[1]);

    const auto jw = JobColumnWidths(jobListWidth);
    lvwJob.clearColumns();
    lvwJob.addColumn(t.LangGetString(12045, none), jw[0]);
    lvwJob.addColumn(t.LangGetString(12046, none), jw[1]);
    lvwJob.addColumn(t.LangGetString(12043, none), jw[2]);
    lvwJob.addColumn(t.LangGetString(12047, none), jw[3]);

    const auto sw = PanelWidths(printerListLeft, printerListWidth);
    const QString server = core_.g.gsAppTitle + QLatin1Char(' ') + computerName;
    panSB.clear();
    // The server text is passed twice because the panel's tag keeps the plain form, from which
    // SrvSetSilentModeText rebuilds the visible text.
    panSB.add(StatusPanel{t.LangGetString(12048, none), sw[0], server, server, SmallImage::Program});
    panSB.add(StatusPanel{t.LangGetString(12044, none), sw[1], {}, {}, 0});
    panSB.add(StatusPanel{QStringLiteral("Traffic"), sw[2], {}, {}, 0});
}

void MainLists::writePrinterRow(int position, const PrinterSlot& slot) {
    lvwPrinter.setRowSmallIcon(position, QStringLiteral("PType") + QString::number(slot.PrinterTypeId));
    lvwPrinter.setRowText(position, TrimBlanks(slot.DisplayText));
    lvwPrinter.setRowKey(position, QStringLiteral("P") + QString::number(slot.Id));
    // The later lookups by findByTag depend on this exact decimal form of the Id.
    lvwPrinter.setRowTag(position, QString::number(slot.Id));
}

int MainLists::SrvListAddPrinter(const PrinterSlot& slot) {
    const int position = lvwPrinter.append();
    writePrinterRow(position, slot);
    // The row is left with a single cell, the one kStatusCell addresses in the status setters.
    lvwPrinter.clearCells(position);
    ListCell status;
    status.key = lvwPrinter.row(position).key;
    lvwPrinter.addCell(position, status);
    return position;
}

int MainLists::SrvListUpdatePrinter(const PrinterSlot& slot) {
    const int position = lvwPrinter.findByTag(QString::number(slot.Id));
    if (position < 0) return -1;
    writePrinterRow(position, slot);
    // Only the status text is emptied; the cell's icon and the colours stay until
    // SrvListSetPrinterStatus sets them.
    lvwPrinter.setCellText(position, kStatusCell, QString());
    return position;
}

void MainLists::SrvListSetPrinterStatus(qint32 id, const QString& key, const QString& text) {
    const int position = lvwPrinter.findByTag(QString::number(id));
    if (position < 0) return;
    lvwPrinter.setCellReportIcon(position, kStatusCell, key);
    // The passive key greys the whole row; any other key restores the normal colour, so a
    // reactivated printer does not stay grey.
    const quint32 color = key == printers_.gvStatusPassive ? ListColor::GrayText : ListColor::WindowText;
    lvwPrinter.setCellForeColor(position, kStatusCell, color);
    lvwPrinter.setRowForeColor(position, color);
    lvwPrinter.setCellText(position, kStatusCell, text);
}

// A word that is neither started nor stopped still becomes the panel's text, but the picture stays
// as it was.
void MainLists::SrvSetServiceStatus(const QString& word) {
    panSB.setText(kServicePanel, word);
    if (word == printers_.gvStatusStarted) panSB.setPicture(kServicePanel, SmallImage::Started);
    else if (word == printers_.gvStatusStopped) panSB.setPicture(kServicePanel, SmallImage::Stopped);
}

void MainLists::SrvShowTraffic(const QString& word) {
    SrvSetTrafficStatus(word);
    // Switched on, not restarted: under steady traffic the indicator still
    // falls back at the next tick, a second after it was first switched on.
    if (!tmrTrafficStatus.isActive()) tmrTrafficStatus.start();
}

// Changes the picture only and leaves the timer alone; an unknown word changes nothing.
void MainLists::SrvSetTrafficStatus(const QString& word) {
    if (word == printers_.gvTrafficJob) panSB.setPicture(kTrafficPanel, SmallImage::TrafficJob);
    else if (word == printers_.gvTrafficOther) panSB.setPicture(kTrafficPanel, SmallImage::TrafficOther);
    else if (word == printers_.gvTrafficNone) panSB.setPicture(kTrafficPanel, SmallImage::TrafficNone);
}

void MainLists::SrvSetSilentModeText() {
    // Starting from the tag keeps repeated calls from piling up suffixes.
    const QString& plain = panSB.panel(kServerPanel).tag;
    panSB.setText(kServerPanel,
                  core_.g.gbSilentMode != 0 ? plain + QStringLiteral(" - ") + printers_.gvSilentModeText : plain);
}

void MainLists::tmrTrafficStatus_Timer() {
    SrvSetTrafficStatus(printers_.gvTrafficNone);
    // The timer repeats by default, so stopping it lets the next traffic start a full second
    // afresh.
    tmrTrafficStatus.stop();
}
