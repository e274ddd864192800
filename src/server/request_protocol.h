#pragma once
#include <QString>
#include <functional>

class Database;
class JobStore;
class Listener;
class MainLists;
class PrinterSlots;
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

    // Handles one arrival on client slot index (1..32). Never throws: a
    // failure is logged and the request gets no reply. Ends by yielding to
    // the event loop on every path.
    void SrvHandleRequest(const QString& data, qint16 index);

    // The yield at the end of every request; processEvents unless replaced.
    std::function<void()> yield;

private:
    QString CollectFrames(const QString& data, qint16 index);
    void StoreFrame(QString payload);
    QString PrintRequest(const QString& text);
    QString ConfigurationRequest(const QString& text);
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
};
