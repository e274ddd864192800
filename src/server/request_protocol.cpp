#include "server/request_protocol.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/db_failure.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "printers/label_limits.h"
#include "printers/printer_records.h"
#include "printers/slots.h"
#include "server/job_batch.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"

#include <QCoreApplication>

namespace {

const QString kTab = QStringLiteral("\t");
const QString kCR = QStringLiteral("\r");
const QString kStartMarker = QStringLiteral("{STARTKEVRA");
const QString kEndMarker = QStringLiteral("{ENDKEVRA}");

// Character by character, so that names match when they differ in case
// alone: QString::toUpper turns "ß" into "SS", and "straße" would then match
// a workstation named "STRASSE".
QString UpperCase(QString text) {
    for (QChar& c : text) c = c.toUpper();
    return text;
}

// The add-in payload's own separators: the first twelve ";" become TABs and
// the closing "}" a blank, but only in a payload that has the "}".
QString RewritePayload(QString payload) {
    if (payload.contains(QLatin1Char('}'))) {
        int replaced = 0;
        for (qsizetype i = 0; i < payload.size() && replaced < 12; ++i)
            if (payload[i] == QLatin1Char(';')) {
                payload[i] = QLatin1Char('\t');
                ++replaced;
            }
        payload[payload.indexOf(QLatin1Char('}'))] = QLatin1Char(' ');
    }
    payload.remove(QLatin1Char('\n'));
    payload.remove(QLatin1Char('\f'));
    payload.replace(QLatin1Char('\r'), QLatin1Char('\t'));
    return payload + QStringLiteral("\t\r\n");
}

}  // namespace

RequestProtocol::RequestProtocol(CoreContext& core, PrinterSlots& printers, MainLists& lists, Database& database,
                                 JobStore& jobs, Listener& listener)
    : yield([] { QCoreApplication::processEvents(); }), core_(core), printers_(printers), lists_(lists),
      database_(database), jobs_(jobs), listener_(listener), batch_(std::make_unique<JobBatch>(jobs, listener)) {}

QString RequestProtocol::T(qint32 id) { return core_.texts.LangGetString(id, QString()); }

QString RequestProtocol::SettingsHint() { return core_.texts.LangGetString(12062, core_.g.gsSettingsTitle); }

QString RequestProtocol::ErrorReply(const QString& lines, const char* code) {
    return QStringLiteral("ERR\t") + core_.g.gsAppTitle + QStringLiteral(":\r") + lines + QLatin1String(code);
}

QString RequestProtocol::NoticeReply(const QString& statusText, const char* code) {
    return QStringLiteral("OK\t") + core_.g.gsAppTitle + QStringLiteral(":\r") + T(12059) + QLatin1Char(' ') +
           TrimBlanks(statusText) + QStringLiteral("\r\r") + T(12060) + QLatin1String(code);
}

RequestProtocol::~RequestProtocol() {
    // Jobs accepted and not stored yet are stored (or refused) and answered.
    batch_->Commit();
}

void RequestProtocol::SrvHandleRequest(const QString& data, qint16 index) {
    ++depth_;
    try {
        lists_.SrvShowTraffic(printers_.gvTrafficOther);
        core_.log.LogWriteTraffic(data);
        const QString text = core_.g.gbAddinScala != 0 ? CollectFrames(data, index) : data;

        const StrFields fields(text, kTab);
        // Anything that does not start with the keyword is noise or the rest
        // of a request that came in pieces: no reply.
        if (fields.field(1).toUpper() == QLatin1String("KEVRA")) {
            QString reply;
            const QString operation = fields.field(3);
            if (fields.field(2) != core_.g.gsZemVersion) {
                reply = ErrorReply(T(12071) + kCR + T(12072), "9002");
            } else if (operation == QLatin1String("P")) {
                reply = PrintRequest(text, fields, index);
            } else if (operation == QLatin1String("C")) {
                // A configuration request acts on the queue as it stands,
                // jobs that came before it included.
                batch_->Commit();
                reply = ConfigurationRequest(fields);
            } else {
                reply = ErrorReply(T(12070) + kCR + SettingsHint() + kCR + kCR + T(12063), "9003");
            }
            // An accepted print job is answered after its commit. Any other
            // answer waits for that commit too when it is owed to a client
            // whose job is in the batch, so that its replies keep their order.
            if (!reply.isEmpty()) {
                if (batch_->Holds(index)) batch_->Commit();
                // A client that has gone gets nothing; that is not a failure here.
                listener_.SendData(index, QStringLiteral("KEVRA\t") + reply);
            }
        }
    } catch (...) {
        core_.log.LogWrite(QStringLiteral("SrvHandleRequest failed. Error: ") + CaughtErrorText());
    }
    // A job that arrived alone is stored and answered before the yield: no
    // arrival waits to join its batch, and its client need not wait for a
    // pass of the event loop. Otherwise the arrivals handled in this yield
    // join the batch, and the outermost handler commits it.
    if (depth_ == 1 && !batch_->IsEmpty() && !listener_.ArrivalsWaiting()) batch_->Commit();
    if (yield) yield();
    if (--depth_ == 0) {
        batch_->Commit();
        Q_ASSERT(batch_->IsEmpty());
    } else {
        batch_->CommitSoon();
    }
}

QString RequestProtocol::PrintRequest(const QString& text, const StrFields& fields, qint16 index) {
    if (!core_.g.gbServiceStarted) return ErrorReply(T(12067) + kCR + T(12068), "1001");
    const qint32 printer = NullToLong(fields.field(4), -1);
    const qint32 templateId = NullToLong(fields.field(5), -1);
    const qint32 mode = NullToLong(fields.field(8), 0);
    // Made only for a refusal: an accepted job needs none of these texts.
    auto notStored = [this] { return kCR + kCR + T(12063); };
    if (!printers_.SrvPrinterInUse(printer)) return ErrorReply(T(12066) + kCR + SettingsHint() + notStored(), "1002");
    if (printers_.SrvPrinterIsPassive(printer)) return ErrorReply(T(12064) + kCR + T(12065) + notStored(), "1003");
    auto noTemplate = [&] { return ErrorReply(T(12061) + kCR + SettingsHint() + notStored(), "1004"); };
    if (!SrvTemplateExists(database_, templateId, mode)) return noTemplate();
    // A layout file the library would never send is no layout: when the
    // check looks at the file, the job is refused now rather than set aside
    // at its printer later.
    if (SrvTemplateModeReadsFile(mode)) {
        const std::optional<QString> layout = SrvTemplateFilePath(core_, templateId);
        if (!layout || !LibraryTakesLayout(*layout)) return noTemplate();
    }
    // The vendor library takes a label's texts as C strings and would cut a
    // variable at a NUL: such a job is refused rather than printed short.
    if (text.contains(QChar(0))) return ErrorReply(T(12063), "1005");
    // Variables the library never takes (too many, too long) fail every print.
    if (!LibraryTakesVariables(LabelVariables(text))) return ErrorReply(T(12063), "1005");
    if (QueueFull()) return ErrorReply(T(12063), "1005");

    batch_->Add(JobStore::NewJob(text, fields), index, [this, printer](bool stored, qint16 connection) {
        try {
            // The client must not be told a job is queued when it is not.
            if (stored) lists_.SrvShowTraffic(printers_.gvTrafficJob);
            if (connection > 0)
                listener_.SendData(connection, QStringLiteral("KEVRA\t") +
                                                   (stored ? StoredReply(printer) : ErrorReply(T(12063), "1005")));
        } catch (...) {
            core_.log.LogWrite(QStringLiteral("SrvHandleRequest failed. Error: ") + CaughtErrorText());
        }
    });
    return QString();
}

QString RequestProtocol::StoredReply(qint32 printer) {
    // The printer's state as it is once the job is stored.
    const PrinterSlot& slot = printers_.gPrinterSlot[size_t(printer)];
    if (slot.Status == PrinterStatus::Error) return NoticeReply(slot.StatusText, "1102");
    if ((slot.Status == PrinterStatus::Checking || slot.Status == PrinterStatus::Configuring) &&
        slot.PrevStatus == PrinterStatus::Error)
        return NoticeReply(slot.PrevStatusText, "1101");
    return QStringLiteral("OK\t");
}

QString RequestProtocol::ConfigurationRequest(const StrFields& fields) {
    switch (NullToLong(fields.field(11), 0)) {
    case 1: TemplateChanged(NullToLong(fields.field(5), -1)); break;
    case 2: break;
    case 3: DeleteJobsOf(UpperCase(TrimBlanks(fields.field(12))), UpperCase(fields.field(13))); break;
    default: return ErrorReply(T(12069) + kCR, "2001");
    }
    return QStringLiteral("OK\t");
}

void RequestProtocol::TemplateChanged(qint32 templateId) {
    // A printer that holds the changed template is told to forget it, so the
    // next job for it sends the template again.
    PrinterRecords(core_, database_, printers_).SrvDBForgetTemplate(templateId);
}

void RequestProtocol::DeleteJobsOf(const QString& workstation, const QString& user) {
    if (workstation.isEmpty() || user.isEmpty()) return;
    const JobList& list = lists_.lvwJob;
    jobs_.DeleteJobsWhere([&](int p) {
        // Cell 3's user data is "<workstation>|<user>".
        const QString tag = list.stationTag(p);
        const qsizetype bar = tag.indexOf(QLatin1Char('|'));
        const QString rowStation = UpperCase(TrimBlanks(bar < 0 ? tag : tag.left(bar)));
        const QString rowUser = UpperCase(TrimBlanks(bar < 0 ? QString() : tag.mid(bar + 1)));
        return (workstation == QLatin1String("*") || workstation == rowStation) &&
               (user == QLatin1String("*") || user == rowUser);
    });
}

QString RequestProtocol::CollectFrames(const QString& data, qint16 index) {
    QString& buffer = listener_.ClientBuffer(index);
    buffer += data;
    bool framed = false;
    for (;;) {
        const qsizetype start = buffer.indexOf(kStartMarker);
        if (start < 0) {
            // Only a tail that could still become a start marker is worth keeping.
            if (buffer.size() >= kStartMarker.size()) buffer = buffer.right(kStartMarker.size() - 1);
            return framed ? QString() : data;
        }
        if (buffer.indexOf(kEndMarker, start + kStartMarker.size()) < 0) {
            // What comes before the start marker goes with the frame anyway.
            buffer.remove(0, start);
            if (buffer.size() > kMaxPendingFrame) {
                core_.log.LogWrite(QStringLiteral("SrvHandleRequest: add-in frame without end marker dropped after ") +
                                   QString::number(kMaxPendingFrame) + QStringLiteral(" characters."));
                buffer = buffer.right(kStartMarker.size() - 1);
            }
            return QString();
        }
        // The buffer then begins with "KEVRA"; the frame is its payload, the
        // end marker and one more character (when there is one).
        buffer.remove(0, start + 6);
        const qsizetype end = buffer.indexOf(kEndMarker);
        const QString payload = buffer.left(end);
        buffer.remove(0, qMin(buffer.size(), end + kEndMarker.size() + 1));
        framed = true;
        StoreFrame(payload);
    }
}

bool RequestProtocol::QueueFull() {
    // The list is the queue; jobs waiting for their commit count too.
    const qint64 queued = qint64(lists_.lvwJob.count()) + qint64(batch_->Size());
    if (queued < core_.g.glMaxQueuedJobs) {
        queueFullLogged_ = false;
        return false;
    }
    // Once per burst: a flood of refused requests must not flood the log.
    if (!queueFullLogged_) {
        core_.log.LogWrite(QStringLiteral("SrvHandleRequest: the queue holds %1 jobs, its bound "
                                          "(dwMaxQueuedJobs); print requests are not stored until it shrinks.")
                               .arg(queued));
        queueFullLogged_ = true;
    }
    return true;
}

void RequestProtocol::StoreFrame(QString payload) {
    if (QueueFull()) return;
    if (payload.contains(QChar(0))) {
        core_.log.LogWrite(QStringLiteral("SrvHandleRequest: add-in frame with a NUL character dropped."));
        return;
    }
    QString text = RewritePayload(std::move(payload));
    bool takes = false;
    try {
        takes = LibraryTakesVariables(LabelVariables(text));
    } catch (const Failure&) {
        // Fields past the field routines' limit: the component could not read them either.
    }
    if (!takes) {
        core_.log.LogWrite(QStringLiteral("SrvHandleRequest: add-in frame with more or longer variables than "
                                          "the printer library takes dropped."));
        return;
    }
    // Otherwise unchecked: dispatch checks the stored text before it prints it.
    // No answer is owed; a frame that cannot be stored is logged by the store.
    batch_->Add(JobStore::NewJob(std::move(text)), 0, [this](bool, qint16) {
        try {
            lists_.SrvShowTraffic(printers_.gvTrafficJob);
        } catch (...) {
            core_.log.LogWrite(QStringLiteral("SrvHandleRequest failed. Error: ") + CaughtErrorText());
        }
    });
}
