#pragma once
#include "core/strings.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class Database;
class PrinterSlots;
class JobList;
struct JobRow;
struct CoreContext;
namespace db {
struct Connection;
class TableRecordset;
}

// The print jobs: records of tbJob, which keep them across restarts, and rows
// of the job list, which is the queue. Rows are appended when a job is stored
// and rebuilt in Id order at start-up; a row's position is its place in the
// queue.
//
// Row layout (fields are the TAB fields of the job text):
//   row      text "<Id> <field 12>", key "J<Id>", user data "<Id>"
//   cell 1   copies, field 6 (default 1); key "S1"
//   cell 2   the printer's name, or "Okänd" when the slot is not in use;
//            key "P<printer>", user data "<printer>" (field 4, default -1)
//   cell 3   workstation (field 7), or "<user> på <workstation>" when field
//            11 is set; key "UW|<ws>|<user>", user data "<ws>|<user>"
class JobStore {
public:
    // The list is the main window's job list.
    JobStore(CoreContext& ctx, Database& database, PrinterSlots& printers, JobList& lvwJob);

    // Stores a new job (Id = highest + 1) and appends its row. True when the
    // record is in tbJob; a failure is logged ("SrvAddJob failed. JId = ...").
    bool SrvAddJob(const QString& text);
    // One job of a batch: its text with its TAB fields, and whether it was
    // stored. A request handler that has found the fields already hands them
    // on, so that the text is not taken apart twice.
    struct NewJob {
        NewJob(QString text);
        NewJob(QString text, StrFields fields);
        QString text;
        StrFields fields;
        bool stored = false;
    };
    // Stores several jobs in one write transaction, with one commit for all:
    // Ids follow the order of the jobs, and the rows of the stored ones are
    // appended in that order once the commit is durable. A job whose insert
    // fails alone is not stored and the others are; a failure of the whole
    // transaction stores none. Each job not stored is logged as SrvAddJob
    // logs it. `decided`, when given, runs once the outcome of every job is
    // known and before the rows are appended: the clients are answered
    // without waiting for the list.
    void SrvAddJobs(std::vector<NewJob>& jobs, const std::function<void()>& decided = {});
    // Appends the row of the recordset's current record; returns its position.
    // Failures reach the caller.
    int SrvListAddJob(db::TableRecordset& record);
    // Empties the list and lists every stored job in Id order. A failure is
    // logged; the rows listed so far stay.
    void SrvInitAllJobs();
    // Deletes the record of a job; an Id that is not stored does nothing.
    // A failure is logged; false then.
    bool SrvDBDeleteJob(qint32 id);
    // Deletes the records of several jobs in one write transaction, so that
    // a whole queue costs one commit. Each job whose record stays stored is
    // logged as SrvDBDeleteJob logs it; the others are deleted.
    void SrvDBDeleteJobs(const std::vector<qint32>& ids);
    // Removes every row for which match(position) is true, front to back, and
    // deletes the records of their jobs in one transaction. A failure of
    // match ends the scan: the rows matched before it go, then it reaches
    // the caller.
    void DeleteJobsWhere(const std::function<bool(int position)>& match);
    // Removes the first row of a job; nothing when it has none.
    void SrvListRemoveJob(qint32 id);
    // After a successful print: the record, then the row.
    void SrvDeleteJob(qint32 id);
    // The operator's deletions, each after a question (No is the default).
    // The busy pointer is left on the hourglass after a Yes; the caller
    // restores it.
    void SrvMainDeleteJob();
    void SrvMainDeleteAllJobs();
    // Id of the printer's first job in the queue; 0 when it has none.
    qint32 SrvJobFirstForPrinter(qint32 slot) const;
    // The printer's first job: its Id (0 when it has none) and the serial of
    // its row, by which the job is known again when its print has ended.
    struct QueuedJob {
        qint32 id = 0;
        quint64 serial = 0;
    };
    QueuedJob FirstJobForPrinter(qint32 slot) const;
    // After a successful print: deletes the job handed over, known by its
    // row's serial. A job that was deleted meanwhile deletes nothing, for a
    // new job may have taken its Id since. The row goes at once, so the job
    // is never handed over again; a record that cannot be deleted (another
    // program holds the file, the disk is full) is tried again every
    // kRetryDeleteMs until it goes.
    void DeletePrintedJob(qint32 id, quint64 serial, const QString& text);
    static constexpr int kRetryDeleteMs = 1000;
    // A job that can never print is set aside: it stays stored and listed,
    // greyed, with the reason after its printer's name, where the operator
    // can delete it, and its printer's next job goes first from now on. The
    // job is logged once, here.
    void SetJobAside(quint64 serial, const QString& reason);
    // A row whose job is no longer stored (another program deleted it) goes
    // from the list, with a log line.
    void RemoveLostRow(quint64 serial);
    // The printed jobs whose records wait to be deleted; one more try for
    // each (the timer's, and shut-down's last one).
    int PrintedJobsLeft() const { return int(printedLeft_.size()); }
    void RetryPrintedJobs();

    // Gives the job list the input focus (set by the window).
    std::function<void()> focusJobList;

private:
    bool AskToDelete(const QString& question);
    struct JobFields {
        qint32 printer = -1;
        qint32 copies = 1;
        QString workstation;
        QString user;
        QString jobName;
    };
    static JobFields readFields(const StrFields& fields);
    JobRow makeRow(qint32 id, const JobFields& fields);
    void LogDeleteFailure(qint32 id, const QString& error);
    void LogAddFailure(qint32 id, const QString& error);
    qint64 NextJobId();

    // The Id after the last stored batch, and the state of the file right
    // after its commit; see NextJobId.
    struct KnownNextId {
        std::weak_ptr<db::Connection> connection;
        unsigned dataVersion = 0;
        qint64 next = 0;
    };
    KnownNextId knownNextId_;

    // A printed job's record that the last try could not delete: only the
    // record with its Id and its text goes, should another program have
    // deleted it and a new job taken the Id meanwhile.
    struct PrintedJob {
        qint32 id;
        QString text;
    };
    void DeleteRecordOf(const PrintedJob& job);
    std::vector<PrintedJob> printedLeft_;
    QTimer retryPrinted_;

    CoreContext& ctx_;
    Database& database_;
    PrinterSlots& printers_;
    JobList& lvwJob_;
};
