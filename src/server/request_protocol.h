#pragma once
#include <QString>
#include <functional>
#include <memory>

class Database;
class JobBatch;
class JobStore;
class Listener;
class MainLists;
class PrinterSlots;
class StrFields;
struct CoreContext;

// The request handler: every arrival of text on a client connection is one
// request. It shows and logs the traffic, collects add-in frames, checks and
// stores print requests, carries out configuration requests and sends one
// reply on the same connection.
//
// Request: TAB-separated fields "KEVRA", version, operation, ... Reply:
// "KEVRA" TAB, then "OK" TAB, or "OK" TAB with a notice, or "ERR" TAB with the
// lines of an error, each ending with its four-digit code; lines are
// separated by CR only.
class RequestProtocol {
public:
    // An add-in frame that has not ended after this many characters is
    // dropped, so that a client cannot make its buffer grow without end.
    static constexpr qsizetype kMaxPendingFrame = 65536;

    RequestProtocol(CoreContext& core, PrinterSlots& printers, MainLists& lists, Database& database,
                    JobStore& jobs, Listener& listener);
    ~RequestProtocol();

    // Handles one arrival on client slot index (1..32). Never throws: a
    // failure is logged and the request gets no reply. Ends by yielding to
    // the event loop on every path.
    //
    // Accepted print jobs and add-in frames are stored in batches: the
    // arrivals handled while this one yields join its batch, which is stored
    // in one transaction after the yield, and each print request is answered
    // only then (1005 when the commit failed). A request that finds no other
    // arrival waiting is stored and answered before its own yield.
    void SrvHandleRequest(const QString& data, qint16 index);

    // The yield at the end of every request; processEvents unless replaced.
    std::function<void()> yield;

private:
    QString CollectFrames(const QString& data, qint16 index);
    void StoreFrame(QString payload);
    // Whether the queue is at its bound (g.glMaxQueuedJobs); the first time
    // in a burst of refusals it says so in the log.
    bool QueueFull();
    QString PrintRequest(const QString& text, const StrFields& fields, qint16 index);
    QString StoredReply(qint32 printer);
    QString ConfigurationRequest(const StrFields& fields);
    void TemplateChanged(qint32 templateId);
    void DeleteJobsOf(const QString& workstation, const QString& user);

    QString T(qint32 id);
    QString SettingsHint();
    QString ErrorReply(const QString& lines, const char* code);
    QString NoticeReply(const QString& statusText, const char* code);

    CoreContext& core_;
    PrinterSlots& printers_;
    MainLists& lists_;
    Database& database_;
    JobStore& jobs_;
    Listener& listener_;
    std::unique_ptr<JobBatch> batch_;
    // Handlers on the stack: the arrivals of one pass sit in each other's yields.
    int depth_ = 0;
    bool queueFullLogged_ = false;
};
