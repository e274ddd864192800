#pragma once
#include "server/job_store.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class Listener;

// The jobs that the request handlers of one pass of the event loop have
// accepted, stored together: one write transaction and one sync to the disk
// for all of them, however many clients sent at once. Each job's answer comes
// only after the commit that holds it (or failed it), in the order the jobs
// were added, which is the order of their Ids and of their rows.
//
// The handlers of a pass sit inside each other's yields; the outermost one
// commits when it is done. A commit is also asked for in the next pass, so
// that a batch whose outermost handler is held in a nested loop (a modal
// box, say) is not held with it.
class JobBatch : public QObject {
    Q_OBJECT
public:
    // Called after the commit: whether the job is stored, and the client slot
    // its answer goes to, 0 when there is none (an add-in frame, or a client
    // that has gone; its slot may serve another client by then).
    using Done = std::function<void(bool stored, qint16 connection)>;

    JobBatch(JobStore& jobs, Listener& listener);

    void Add(JobStore::NewJob job, qint16 connection, Done done);
    bool IsEmpty() const { return waiting_.empty(); }
    size_t Size() const { return waiting_.size(); }
    // Whether a job of this client slot waits for its answer.
    bool Holds(qint16 connection) const;
    // Stores every waiting job, then answers each. Does not yield.
    void Commit();
    // Commits in the next pass of the event loop, unless done before.
    void CommitSoon();

private:
    struct Waiting {
        JobStore::NewJob job;
        qint16 connection;
        Done done;
    };
    JobStore& jobs_;
    std::vector<Waiting> waiting_;
    QTimer soon_;
    bool committing_ = false;
};
