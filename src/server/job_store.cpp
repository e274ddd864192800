#include "server/job_store.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/db_failure.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/lookups.h"
#include "core/job_list.h"
#include "core/strings.h"
#include "printers/slots.h"

#include <QStringBuilder>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

const QString kTab = QStringLiteral("\t");

}  // namespace

JobStore::JobStore(CoreContext& ctx, Database& database, PrinterSlots& printers, JobList& lvwJob)
    : ctx_(ctx), database_(database), printers_(printers), lvwJob_(lvwJob) {
    retryPrinted_.setInterval(kRetryDeleteMs);
    QObject::connect(&retryPrinted_, &QTimer::timeout, [this] { RetryPrintedJobs(); });
}

JobStore::NewJob::NewJob(QString text) : text(std::move(text)), fields(this->text, kTab) {}

JobStore::NewJob::NewJob(QString text, StrFields fields) : text(std::move(text)), fields(std::move(fields)) {}

JobStore::JobFields JobStore::readFields(const StrFields& fields) {
    JobFields f;
    f.printer = NullToLong(fields.field(4), -1);
    f.copies = NullToLong(fields.field(6), 1);
    f.workstation = TrimBlanks(fields.field(7));
    f.user = fields.field(11);
    f.jobName = fields.field(12);
    return f;
}

JobRow JobStore::makeRow(qint32 id, const JobFields& f) {
    // The printer cell's text is fixed when the row is made; the list shares
    // it and the station format between rows.
    JobRow row;
    row.id = id;
    row.printer = f.printer;
    row.copies = f.copies;
    row.printerText = printers_.SrvPrinterInUse(f.printer) ? TrimBlanks(printers_.gPrinterSlot[size_t(f.printer)].Name)
                                                           : ctx_.texts.LangGetString(12049, QString());
    row.jobName = f.jobName;
    row.workstation = f.workstation;
    row.user = f.user;
    if (!f.user.isEmpty()) row.stationFormat = ctx_.texts.LangGetString(12055, QString());
    return row;
}

void JobStore::LogAddFailure(qint32 id, const QString& error) {
    ctx_.log.LogWrite(QStringLiteral("SrvAddJob failed. JId = ") + QString::number(id) + QStringLiteral(" Error: ") +
                      error);
}

qint64 JobStore::NextJobId() {
    // Called inside the write transaction: when the file is as the last
    // batch's commit left it, its highest Id is still the one known here, and
    // no other writer can change that before this transaction commits. A job
    // stored by another program, a deletion or another connection means a
    // fresh look.
    db::Database& file = *database_.dbMain;
    if (knownNextId_.connection.lock() == file.connection() && file.DataVersion() == knownNextId_.dataVersion)
        return knownNextId_.next;
    return DBGetNextId(file, QStringLiteral("tbJob"));
}

bool JobStore::SrvAddJob(const QString& text) {
    std::vector<NewJob> one{NewJob(text)};
    SrvAddJobs(one);
    return one[0].stored;
}

void JobStore::SrvAddJobs(std::vector<NewJob>& jobs, const std::function<void()>& decided) {
    const size_t n = jobs.size();
    std::vector<JobFields> fields(n);
    // The Id each job took, 0 before it took one; and whether its failure is
    // logged already.
    std::vector<qint32> ids(n, 0);
    std::vector<bool> failed(n, false);
    auto cancelInsert = [this] {
        if (!database_.rsJob) return;
        try {
            database_.rsJob->CancelUpdate();
        } catch (...) {
        }
    };
    // The row's fields are read first: a text they cannot be read from is
    // not stored.
    for (size_t i = 0; i < n; ++i) {
        try {
            fields[i] = readFields(jobs[i].fields);
        } catch (...) {
            LogAddFailure(0, CaughtErrorText());
            failed[i] = true;
        }
    }
    try {
        if (!database_.dbMain || !database_.rsJob)
            throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
        // The next Id and the inserts in one write transaction: another
        // program of the suite that stores a job meanwhile cannot take the
        // same Id, and the whole batch costs one commit.
        db::WriteTransaction transaction(*database_.dbMain);
        qint64 next = NextJobId();
        db::TableRecordset& rs = *database_.rsJob;
        for (size_t i = 0; i < n; ++i) {
            if (failed[i]) continue;
            try {
                // The largest 32-bit Id has no successor.
                if (next > std::numeric_limits<qint32>::max())
                    throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow"));
                ids[i] = qint32(next);
                rs.AddNew();
                rs.SetField(QStringLiteral("Id"), ids[i]);
                rs.SetField(QStringLiteral("PrinterId"), fields[i].printer);
                rs.SetField(QStringLiteral("Job"), jobs[i].text);
                rs.Update();
                ++next;
            } catch (...) {
                cancelInsert();
                // A statement that failed alone was undone alone; one that
                // ended the transaction took the whole batch with it.
                if (!transaction.IsActive()) throw;
                LogAddFailure(ids[i], CaughtErrorText());
                failed[i] = true;
            }
        }
        transaction.Commit();
        knownNextId_ = KnownNextId{database_.dbMain->connection(), database_.dbMain->DataVersion(), next};
    } catch (...) {
        knownNextId_ = KnownNextId{};
        cancelInsert();
        const QString error = CaughtErrorText();
        for (size_t i = 0; i < n; ++i)
            if (!failed[i]) LogAddFailure(ids[i], error);
        if (decided) decided();
        return;
    }
    for (size_t i = 0; i < n; ++i) jobs[i].stored = !failed[i];
    if (decided) decided();
    // The batch's rows go in as one range.
    std::vector<JobRow> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (failed[i]) continue;
        try {
            rows.push_back(makeRow(ids[i], fields[i]));
        } catch (...) {
            // Stored all the same; it is listed at the next start-up.
            LogAddFailure(ids[i], CaughtErrorText());
        }
    }
    lvwJob_.append(rows);
}

namespace {
JobRow RecordRow(db::TableRecordset& record, const std::function<JobRow(qint32, const StrFields&)>& make) {
    const qint32 id = NullToLong(record.Field(QStringLiteral("Id")), 0);
    return make(id, StrFields(NullToStr(record.Field(QStringLiteral("Job")), QString()), kTab));
}
}  // namespace

int JobStore::SrvListAddJob(db::TableRecordset& record) {
    return lvwJob_.append(
        RecordRow(record, [this](qint32 id, const StrFields& f) { return makeRow(id, readFields(f)); }));
}

void JobStore::SrvInitAllJobs() {
    try {
        lvwJob_.clear();
        if (!database_.rsJob) throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
        db::TableRecordset& rs = *database_.rsJob;
        // One read of the whole table, not one for every record.
        std::optional<db::ReadTransaction> reading;
        if (database_.dbMain) reading.emplace(*database_.dbMain);
        rs.MoveFirst();
        if (rs.Eof()) return;
        rs.MoveLast();
        rs.MoveFirst();
        // In ranges of rows: one notification each, and never the rows of a
        // whole long queue waiting at once.
        constexpr size_t kRange = 4096;
        std::vector<JobRow> rows;
        rows.reserve(kRange);
        const auto make = [this](qint32 id, const StrFields& f) { return makeRow(id, readFields(f)); };
        try {
            while (!rs.Eof()) {
                rows.push_back(RecordRow(rs, make));
                if (rows.size() == kRange) {
                    lvwJob_.append(rows);
                    rows.clear();
                }
                rs.MoveNext();
            }
        } catch (...) {
            lvwJob_.append(rows);
            throw;
        }
        lvwJob_.append(rows);
    } catch (...) {
        ctx_.log.LogWrite(QStringLiteral("SrvInitAllJobs failed. Error: ") + CaughtErrorText());
    }
}

void JobStore::LogDeleteFailure(qint32 id, const QString& error) {
    ctx_.log.LogWrite(QStringLiteral("SrvDBDeleteJob failed. JId = ") + QString::number(id) +
                      QStringLiteral(" Error: ") + error);
}

bool JobStore::SrvDBDeleteJob(qint32 id) {
    try {
        if (!database_.dbMain) throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
        // One transaction, so that a failure logged here always means the
        // record is still stored.
        db::WriteTransaction transaction(*database_.dbMain);
        if (SrvJobSeek(database_, id)) {
            database_.rsJob->Delete();
            // MoveFirst leaves an emptied table at its end, which is no failure.
            database_.rsJob->MoveFirst();
        }
        transaction.Commit();
        return true;
    } catch (...) {
        LogDeleteFailure(id, CaughtErrorText());
        return false;
    }
}

void JobStore::SrvDBDeleteJobs(const std::vector<qint32>& ids) {
    if (ids.empty()) return;
    // Whatever fails, a job is logged exactly when its record is still stored.
    std::vector<bool> logged(ids.size(), false);
    try {
        if (!database_.dbMain) throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
        db::Database& file = *database_.dbMain;
        db::WriteTransaction transaction(file);
        for (size_t i = 0; i < ids.size(); ++i) {
            try {
                // An Id that is not stored deletes nothing, as in SrvDBDeleteJob.
                file.Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = ?1"), {ids[i]});
            } catch (...) {
                // A statement that failed alone was undone alone; one that
                // ended the transaction took the earlier deletions with it.
                if (!transaction.IsActive()) throw;
                LogDeleteFailure(ids[i], CaughtErrorText());
                logged[i] = true;
            }
        }
        transaction.Commit();
    } catch (...) {
        // Nothing of the transaction is in the file: every job not logged yet
        // is still stored.
        const QString error = CaughtErrorText();
        for (size_t i = 0; i < ids.size(); ++i)
            if (!logged[i]) LogDeleteFailure(ids[i], error);
    }
}

void JobStore::DeleteJobsWhere(const std::function<bool(int position)>& match) {
    // Nothing in here yields, so the rows and records are deleted as the
    // row-by-row loop would have left them, with one commit and one
    // notification per run of rows instead of one per row.
    std::vector<int> positions;
    auto remove = [&] {
        std::vector<qint32> ids;
        ids.reserve(positions.size());
        for (int p : positions) ids.push_back(lvwJob_.id(p));
        SrvDBDeleteJobs(ids);
        lvwJob_.removePositions(positions);
    };
    try {
        const int rows = lvwJob_.count();
        for (int p = 0; p < rows; ++p)
            if (match(p)) positions.push_back(p);
    } catch (...) {
        remove();
        throw;
    }
    remove();
}

void JobStore::SrvListRemoveJob(qint32 id) {
    const int position = lvwJob_.findById(id);
    if (position >= 0) lvwJob_.removeAt(position);
}

void JobStore::SrvDeleteJob(qint32 id) {
    SrvDBDeleteJob(id);
    SrvListRemoveJob(id);
}

bool JobStore::AskToDelete(const QString& question) {
    // A destructive action: Yes and No with No the default, asked with the
    // default pointer; a Yes leaves the hourglass on for the deletion.
    SetStatusBarText(ctx_, QString(), MousePointer::Default);
    MessageBoxRequest ask;
    ask.text = question;
    ask.buttons = MsgButtons::YesNo;
    ask.icon = MsgIcon::Question;
    ask.defaultButton = 2;
    ask.title = ctx_.g.gsAppTitle;
    if (ctx_.messageBox->MsgBox(ask) != MsgAnswer::Yes) return false;
    SetStatusBarText(ctx_, ctx_.texts.LangGetString(10082, QString()), MousePointer::Hourglass);
    return true;
}

void JobStore::SrvMainDeleteJob() {
    if (lvwJob_.count() == 0 || lvwJob_.selected() < 0) return;
    if (!AskToDelete(ctx_.texts.LangGetStringArgs(12041, {lvwJob_.row(lvwJob_.selected()).text})))
        return;

    // The question and the busy indication let other handlers run: a
    // configuration request may have removed rows, so the selection is read
    // only now.
    const int p = lvwJob_.selected();
    if (p < 0) return;
    SrvDBDeleteJob(lvwJob_.id(p));
    lvwJob_.removeAt(p);
    if (lvwJob_.count() > 0) lvwJob_.setSelected(std::min(p, lvwJob_.count() - 1));
    if (focusJobList) focusJobList();
}

void JobStore::SrvMainDeleteAllJobs() {
    if (lvwJob_.count() == 0) return;
    if (!AskToDelete(ctx_.texts.LangGetString(12042, QString()))) return;

    // Read after the question, which lets other handlers change the queue.
    DeleteJobsWhere([](int) { return true; });
}

JobStore::QueuedJob JobStore::FirstJobForPrinter(qint32 slot) const {
    const int position = lvwJob_.findFirstForPrinter(slot);
    if (position < 0) return {};
    return {lvwJob_.id(position), lvwJob_.serialAt(position)};
}

void JobStore::DeletePrintedJob(qint32 id, quint64 serial, const QString& text) {
    const int position = lvwJob_.positionOfSerial(serial);
    if (position < 0) return;
    lvwJob_.removeAt(position);
    PrintedJob job{id, text};
    try {
        DeleteRecordOf(job);
    } catch (...) {
        // Logged once; the later tries are quiet until one succeeds.
        LogDeleteFailure(id, CaughtErrorText());
        printedLeft_.push_back(std::move(job));
        retryPrinted_.start();
    }
}

void JobStore::SetJobAside(quint64 serial, const QString& reason) {
    const int position = lvwJob_.positionOfSerial(serial);
    if (position < 0) return;
    // The row keeps its place and its key; its printer's lookups pass it by.
    lvwJob_.setAside(position, reason);
    ctx_.log.LogWrite(QStringLiteral("Job set aside. JId = ") + QString::number(lvwJob_.id(position)) +
                      QStringLiteral(" PId = ") + QString::number(lvwJob_.printer(position)) +
                      QStringLiteral(" Error: ") + reason);
}

void JobStore::RemoveLostRow(quint64 serial) {
    const int position = lvwJob_.positionOfSerial(serial);
    if (position < 0) return;
    const QString id = QString::number(lvwJob_.id(position));
    lvwJob_.removeAt(position);
    ctx_.log.LogWrite(QStringLiteral("Job not stored any more, its row is removed. JId = ") + id);
}

void JobStore::DeleteRecordOf(const PrintedJob& job) {
    if (!database_.dbMain) throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
    db::WriteTransaction transaction(*database_.dbMain);
    database_.dbMain->Execute(QStringLiteral("DELETE FROM tbJob WHERE Id = ?1 AND Job = ?2"), {job.id, job.text});
    transaction.Commit();
}

void JobStore::RetryPrintedJobs() {
    std::vector<PrintedJob> left;
    for (PrintedJob& job : printedLeft_) {
        try {
            DeleteRecordOf(job);
            ctx_.log.LogWrite(QStringLiteral("SrvDBDeleteJob JId = ") + QString::number(job.id) +
                              QStringLiteral(" deleted on a later try."));
        } catch (...) {
            left.push_back(std::move(job));
        }
    }
    printedLeft_ = std::move(left);
    if (printedLeft_.empty()) retryPrinted_.stop();
}

qint32 JobStore::SrvJobFirstForPrinter(qint32 slot) const { return FirstJobForPrinter(slot).id; }
