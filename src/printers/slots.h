#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>
#include <functional>

class Texts;

// The printer status codes. A slot stores whatever code it is given; the
// program's own setters use only these six.
namespace PrinterStatus {
constexpr qint32 Working = 0;      // a print job has been handed to the component
constexpr qint32 Ready = 1;        // idle; the only status in which dispatch hands over a job
constexpr qint32 Checking = 2;     // a status check is running
constexpr qint32 Configuring = 3;  // open in the printer dialog for a change
constexpr qint32 Error = 4;        // the last check or print failed
constexpr qint32 Passive = 5;      // marked passive: takes no print jobs
}  // namespace PrinterStatus

// The time stamp of a slot that has never had a status change: the zero of the
// date type the stored records were designed around, so that the time elapsed
// since it is large rather than nothing.
inline QDateTime StatusTimeZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

// One printer in memory. The text fields have fixed widths; their setters cut a
// longer text at the width. The status fields change only through
// PrinterSlots::SrvPrinterSetStatus, which keeps the previous status.
struct PrinterSlot {
    static constexpr qsizetype kNameWidth = 25;
    static constexpr qsizetype kTextWidth = 255;

    qint32 Id = 0;              // printer number 1..5: the slot index and tbPrinter.Id
    QString Name;               // at most kNameWidth
    qint32 PrinterTypeId = 0;   // tbPrinterType.Id
    qint32 ConnectionUsed = 0;  // 1 serial, 2 network; 3 and 4 the further stored connections
    QString ConnectionText;     // at most kTextWidth: "COM<n>:#<baud>" or "<ip>#<port>"
    QString DisplayText;        // at most kTextWidth: the printer list's row text
    bool InUse = false;         // the slot holds a printer
    bool Passive = false;       // the printer takes no print jobs
    QDateTime StatusTime = StatusTimeZero();  // last status change, local time, whole seconds
    qint32 PrevStatus = 0;
    QString PrevStatusText;     // at most kTextWidth
    qint32 Status = 0;
    QString StatusText;         // at most kTextWidth: shown in the list and quoted in replies

    void SetName(const QString& text) { Name = text.left(kNameWidth); }
    void SetConnectionText(const QString& text) { ConnectionText = text.left(kTextWidth); }
    void SetDisplayText(const QString& text) { DisplayText = text.left(kTextWidth); }
};

// The printer slot table with the status model and the status words.
// Indexes 0..6; only 1..5 hold printers. The upper index 6 is the bound of the
// validity test (1 <= n < 6) and of every loop over the printers.
class PrinterSlots {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint32 kUpperIndex = 6;

    // The clock stamps status changes; without one, the local system time.
    explicit PrinterSlots(Clock clock = {});

    // Seven empty records; earlier contents are discarded.
    void MainInitPrinterArray();
    // True when 1 <= n < 6 and the slot's flag is set; false for any other n.
    bool SrvPrinterInUse(qint32 n) const;
    bool SrvPrinterIsPassive(qint32 n) const;
    // Keeps the previous code and text, stores code (unchecked) and text (cut
    // to 255 characters) and stamps the time.
    void SrvPrinterSetStatus(PrinterSlot& slot, qint32 code, const QString& text);
    // The lowest slot 1..5 that is not in use; -1 when all are.
    qint32 SrvGetFreePrinterSlot() const;

    // Loads the twelve status words from the string table (once, at start-up,
    // before the status images are keyed by them).
    void SrvInitStatusTexts(Texts& texts);
    // The word of a status code: the status image key; 4 and any unknown code
    // give the Error word.
    const QString& SrvStatusWord(qint32 code) const;

    std::array<PrinterSlot, 7> gPrinterSlot;

    QString gvStatusWorking;      // 12078
    QString gvStatusReady;        // 12079
    QString gvStatusChecking;     // 12080
    QString gvStatusConfiguring;  // 12081
    QString gvStatusError;        // 12082
    QString gvStatusPassive;      // 12083
    QString gvStatusStarted;      // 12084
    QString gvStatusStopped;      // 12085
    QString gvTrafficJob;         // 12138
    QString gvTrafficOther;       // 12139
    QString gvTrafficNone;        // 12140
    QString gvSilentModeText;     // 12141

private:
    Clock clock_;
};
