#include "server/job_batch.h"

#include "server/job_store.h"
#include "server/listener.h"

JobBatch::JobBatch(JobStore& jobs, Listener& listener) : jobs_(jobs) {
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, &JobBatch::Commit);
    // A freed slot may be given to a new client before the commit; the
    // answer meant for the one that left must not reach it.
    connect(&listener, &Listener::connectionClosed, this, [this](qint16 index) {
        for (Waiting& w : waiting_)
            if (w.connection == index) w.connection = 0;
    });
}

void JobBatch::Add(JobStore::NewJob job, qint16 connection, Done done) {
    Q_ASSERT(!committing_);
    waiting_.push_back(Waiting{std::move(job), connection, std::move(done)});
}

bool JobBatch::Holds(qint16 connection) const {
    for (const Waiting& w : waiting_)
        if (w.connection == connection) return true;
    return false;
}

void JobBatch::Commit() {
    soon_.stop();
    if (waiting_.empty()) return;
    // Neither storing nor answering yields, so no handler can add to the
    // batch meanwhile.
    Q_ASSERT(!committing_);
    committing_ = true;
    std::vector<Waiting> batch;
    batch.swap(waiting_);
    std::vector<JobStore::NewJob> jobs;
    jobs.reserve(batch.size());
    // Moved: the batch keeps only the connections and answers from here on.
    for (Waiting& w : batch) jobs.push_back(std::move(w.job));
    // Answered as soon as the commit has decided, before the rows are listed.
    jobs_.SrvAddJobs(jobs, [&] {
        for (size_t i = 0; i < batch.size(); ++i) batch[i].done(jobs[i].stored, batch[i].connection);
    });
    committing_ = false;
}

void JobBatch::CommitSoon() {
    if (!waiting_.empty() && !soon_.isActive()) soon_.start();
}
