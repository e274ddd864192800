#pragma once
#include "core/job_list.h"
#include "core/report_list.h"
#include "core/status_bar.h"
#include "printers/printer_list_port.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

struct CoreContext;
struct PrinterSlot;
class PrinterSlots;

// Positions in the small image list of the pictures the status bar shows.
namespace SmallImage {
constexpr int Program = 1;
constexpr int Started = 11;  // the Ready status image
constexpr int Stopped = 14;  // the Error status image
constexpr int TrafficJob = 16;
constexpr int TrafficOther = 17;
constexpr int TrafficNone = 18;
}  // namespace SmallImage

// Column and panel widths as functions of a list's left edge L and width W
// (twips). Computed in double and stored as float; the margins are subtracted
// after the division, so the columns of the printer list add up to W - 90 and
// those of the job list to W - 320.
std::array<float, 2> PrinterColumnWidths(double W);
std::array<float, 4> JobColumnWidths(double W);
std::array<float, 3> PanelWidths(double L, double W);

// The main window's two lists, its status bar and its traffic timer, with the
// display setters the rest of the program calls. The window shows these
// models; the job list is the queue, its rows are made by JobStore.
class MainLists : public QObject, public PrinterListPort {
    Q_OBJECT
public:
    MainLists(CoreContext& core, PrinterSlots& printers, QObject* parent = nullptr);

    // Columns of both lists and the three panels, once at start-up. The printer
    // list's L and W size the panels; panel 1 reads gsAppTitle, a blank and the
    // computer name.
    void SrvInitMainLists(double printerListLeft, double printerListWidth, double jobListWidth,
                          const QString& computerName);

    // Appends the row of a printer and returns its position.
    int SrvListAddPrinter(const PrinterSlot& slot) override;
    // Rewrites the row of printer slot.Id; its position, or -1 when it has no row.
    int SrvListUpdatePrinter(const PrinterSlot& slot);
    // Icon, colour and text of a printer's status cell; nothing without a row.
    void SrvListSetPrinterStatus(qint32 id, const QString& key, const QString& text) override;
    ReportList& printerList() override { return lvwPrinter; }
    void SrvSetServiceStatus(const QString& word);
    void SrvSetTrafficStatus(const QString& word);
    // Shows a traffic word and starts the timer that takes it away again.
    void SrvShowTraffic(const QString& word);
    void SrvSetSilentModeText();
    // The traffic timer's tick: back to the no-traffic picture, timer off.
    void tmrTrafficStatus_Timer();

    ReportList lvwPrinter;
    JobList lvwJob;
    StatusBar panSB;
    QTimer tmrTrafficStatus;

private:
    void writePrinterRow(int position, const PrinterSlot& slot);

    CoreContext& core_;
    PrinterSlots& printers_;
};
