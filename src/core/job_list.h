#pragma once
#include "core/list_model.h"
#include "core/report_list.h"
#include "core/row_positions.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

// What a job's row is made from: the fields of its job text, the printer
// cell's text as it stood when the row was made, and the text that joins
// user and workstation (text 12055, with ARG#1 the user and ARG#2 the
// workstation), used when the user is not empty.
struct JobRow {
    qint32 id = 0;
    qint32 printer = -1;
    qint32 copies = 1;
    QString printerText;
    QString jobName;
    QString workstation;
    QString user;
    QString stationFormat;
};

// The job list, which is the queue: one row per queued job, in the order the
// jobs were appended. The queue may be very long, so a row keeps only what
// its cells are made from (numbers, the three names in one compact text,
// and the printer and station texts, shared by all rows that have them), and
// a cell's text is made when it is asked for: a view asks only for the rows
// on screen.
//
// Cells, as the program's job rows have always had them:
//   row      text "<id> <job name>", key "J<id>", user data "<id>"
//   cell 1   copies; key "S1"
//   cell 2   the printer text; key "P<printer>", user data "<printer>"
//   cell 3   the workstation, or the station format filled with user and
//            workstation; key "UW|<workstation>|<user>", user data
//            "<workstation>|<user>"
//
// A removed row leaves a dead slot behind instead of shifting the rows after
// it, and the dead slots are dropped once they outnumber the live rows.
// Access by position, removal, a job's row by its Id and a printer's first
// row cost O(log n) (the last two amortised).
class JobList : public ListModel {
    Q_OBJECT
public:
    explicit JobList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const override { return int(positions_.live()); }
    // Appends a row at the end and returns its position.
    int append(const JobRow& row);
    // Appends rows at the end with one notification.
    void append(const std::vector<JobRow>& rows);
    // Removes the row at a position. A position outside the list raises
    // Failure kIndexOutOfBounds, here and in every accessor below.
    void removeAt(int position);
    // Removes the rows at the given positions (ascending, each once), each
    // run of neighbouring rows with one notification. Positions are checked
    // before anything is removed.
    void removePositions(const std::vector<int>& positions);
    void clear();

    qint32 id(int position) const;
    qint32 printer(int position) const;
    // The row and its three cells as the list shows them.
    ListRow row(int position) const;
    // Sub-item n, 1 to 3.
    ListCell cell(int position, int n) const;
    // Cell 3's user data, "<workstation>|<user>".
    QString stationTag(int position) const;

    // The first row of the job with this Id; -1 for none.
    int findById(qint32 id) const;
    // The first row whose printer is this one; -1 for none.
    int findFirstForPrinter(qint32 printer) const;

    // Why a job is held back, for the few rows that have a reason; empty for
    // the others. Not shown in any cell.
    void setReason(int position, const QString& reason);
    QString reason(int position) const;

    // A number of the row's own, never given to another row while the list
    // lives (also not after clear()): a job's Id can be given again, a
    // serial cannot.
    quint64 serialAt(int position) const;
    // The position of the row with this serial; -1 when it has gone.
    int positionOfSerial(quint64 serial) const;
    // Sets a job aside: its row keeps its place, is greyed and shows the
    // reason after the printer's name, and its printer's first row passes it
    // by. The reason is the row's reason.
    void setAside(int position, const QString& reason);
    bool isAside(int position) const;

private:
    struct Entry {
        quint64 seq = 0;
        qint32 id = 0;
        qint32 printer = -1;
        qint32 copies = 1;
        quint32 printerText = 0;    // index into texts_
        quint32 stationFormat = 0;  // index into texts_; 0 when the user is empty
        quint32 nameLength = 0;     // the job name, then the workstation, then the user
        quint32 stationLength = 0;
        bool live = true;
        bool aside = false;
        bool wide = false;  // names: UTF-16 in packed, else Latin-1
        QByteArray packed;
    };
    struct PrinterRows {
        std::vector<quint64> seqs;  // ascending; dead rows stay until looked past
        std::size_t head = 0;
    };

    Entry& at(int position);
    const Entry& at(int position) const;
    quint32 shared(const QString& text);
    Entry make(const JobRow& row);
    void push(Entry e);
    QString name(const Entry& e, int which) const;
    QString rowText(const Entry& e) const;
    QString stationText(const Entry& e) const;
    QString stationTag(const Entry& e) const;
    QString printerText(const Entry& e) const;
    quint32 foreColor(const Entry& e) const;
    // The slot of a sequence number; -1 when it is not there or dead.
    qsizetype liveSlotOfSeq(quint64 seq) const;
    void rebuildPrinterRows();

    // Every slot appended since the last compaction, in order; sequence
    // numbers and, while idsRise_, the Ids rise along it.
    std::vector<Entry> rows_;
    RowPositions positions_;
    quint64 nextSeq_ = 1;
    bool idsRise_ = true;
    // Texts that many rows share; index 0 is the empty text.
    QList<QString> texts_{QString()};
    QHash<QString, quint32> textIndex_;
    mutable QHash<qint32, PrinterRows> byPrinter_;
    QHash<quint64, QString> reasons_;  // by sequence number
};
