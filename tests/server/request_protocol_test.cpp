#include "server/request_protocol.h"

#include "core/cp1252.h"
#include "core/database_fixture_support.h"
#include "platform/comapi/zpl_wire.h"
#include "platform/db/connection.h"
#include "printers/slots.h"
#include "server/job_store.h"
#include "server/listener.h"
#include "server/main_lists.h"
#include "support/sqlite_lock_holder.h"
#include "tcp_client_support.h"

#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

using namespace Qt::StringLiterals;

const QString kTitle = QStringLiteral("Kevra - Printerserver");
const QString kCheck = QStringLiteral(u"Kontrollera inställningarna i Kevra - Inställningar!");
const QString kNotStored = QStringLiteral(u"Utskriftjobbet har INTE lagrats i utskriftskön.");

// Windows-1252 uses one byte for each character, also for å, ä and ö, so the number of bytes sent
// equals the number of characters that handledChars counts.
QByteArray Wire(const QString& text) { return ToCp1252(text); }

// The code follows the last line directly, with no separator: a stopped service ends in
// "igen!1001".
QString Err(const QString& lines, const QString& code) {
    return QStringLiteral("KEVRA\tERR\t") + kTitle + QStringLiteral(":\r") + lines + code;
}
// A notice begins with OK because the job has been stored; the text only tells the client why it
// may have to wait.
QString Notice(const QString& status, const QString& code) {
    return QStringLiteral("KEVRA\tOK\t") + kTitle + QStringLiteral(u":\rStatus skrivare: ") + status +
           QStringLiteral(u"\r\rUtskriftjobbet har lagrats i utskriftskön.") + code;
}
// The whole reply to a request that needs no notice. A notice starts with the same characters, so
// tests must compare complete replies and not just the beginning.
const QString kOk = QStringLiteral("KEVRA\tOK\t");

// A print request's twelve fields.
QString Print(const QString& printer, const QString& templ = QStringLiteral("1"),
              const QString& ws = QStringLiteral("WS1"), const QString& user = QStringLiteral("anna"),
              const QString& version = QStringLiteral("1.00"), const QString& op = QStringLiteral("P")) {
    return QStringList{"KEVRA", version, op, printer, templ, "2", ws, "0", "", "", user, "job"}.join('\t') +
           QStringLiteral("\t\r\n");
}
// A print request whose label's variables (fields 9 on) are given.
QString Label(const QStringList& variables, const QString& templ = QStringLiteral("1"),
              const QString& mode = QStringLiteral("0"), const QString& printer = QStringLiteral("1")) {
    return QStringList{"KEVRA", "1.00", "P", printer, templ, "1", "WS1", mode}.join('\t') + '\t' +
           variables.join('\t') + QStringLiteral("\r\n");
}
QString Config(const QString& sub, const QString& templ = {}, const QString& ws = {}, const QString& user = {}) {
    return QStringList{"KEVRA", "1.00", "C", "", templ, "", "", "", "", "", sub, ws, user}.join('\t');
}

// The server's request road on loopback: the open database of the fixture,
// printers 1 (Ready), 2 (passive) and 3 (Ready) in their slots, the service
// running, and one connected client.
class RequestProtocolTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Emptied before OpenAll, so that the server starts with no jobs and hands out Ids from 1.
        OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob"));
        OpenAll();
        ctx->g.gsSettingsTitle = Text(9001);
        // Only the flag is set. Nothing in this fixture prints, so stored jobs stay until a test
        // removes them.
        ctx->g.gbServiceStarted = true;
        printers.MainInitPrinterArray();
        printers.SrvInitStatusTexts(ctx->texts);
        // The remaining slots stay unused, which is what the requests for a missing printer rely
        // on.
        for (int n : {1, 2, 3}) {
            PrinterSlot& s = printers.gPrinterSlot[size_t(n)];
            s.Id = n;
            s.InUse = true;
            s.Passive = n == 2;
            s.SetName(QStringLiteral("P%1").arg(n));
            printers.SrvPrinterSetStatus(s, n == 2 ? PrinterStatus::Passive : PrinterStatus::Ready,
                                         QStringLiteral("Redo"));
        }
        // The order follows the dependencies: the job store writes into the job list, and the
        // protocol uses all the objects made before it.
        lists = std::make_unique<MainLists>(*ctx, printers);
        lists->SrvInitMainLists(0, 9000, 9000, QStringLiteral("host"));
        jobs = std::make_unique<JobStore>(*ctx, *database, printers, lists->lvwJob);
        listener = std::make_unique<Listener>(ctx->log);
        protocol = std::make_unique<RequestProtocol>(*ctx, printers, *lists, *database, *jobs, *listener);
        listener->listenAddress = QHostAddress::LocalHost;
        QObject::connect(listener.get(), &Listener::dataArrival, [this](const QString& d, qint16 i) {
            protocol->SrvHandleRequest(d, i);
            // Counted only after the handler has returned, so a wait on this number means that the
            // text is fully dealt with, not merely received.
            handledChars += d.size();
        });
        // Port 0 lets the system choose a free port; clients ask LocalPort for it.
        ASSERT_TRUE(listener->MainInitTCP(0));
        client = std::make_unique<TestClient>(listener->LocalPort());
        ASSERT_TRUE(client->connected());
        // A client can be connected before the server has accepted it. Waiting until place 1 is
        // taken makes sure that this client is number 1 in the listener.
        ASSERT_TRUE(WaitFor([&] { return !listener->ClientFree(1); }));
    }

    QString Ask(const QString& request) { return FromCp1252(client->request(Wire(request))); }
    // A long request as one arrival: one write of a client's need not come in one piece.
    QString AskWhole(const QString& request) {
        client->received.clear();
        protocol->SrvHandleRequest(request, 1);
        WaitFor([&] { return !client->received.isEmpty(); });
        return FromCp1252(client->received);
    }
    QString AskAny(const QString& request) { return request.size() > 4096 ? AskWhole(request) : Ask(request); }
    // Sends text that must get no reply. It waits until the server has
    // handled all of it, however slowly a loaded machine runs, so that what
    // the test checks next (jobs, log, buffer) is in place and the next text
    // comes as an arrival of its own.
    void ExpectSilence(const QString& text, bool proveNow = true) {
        if (!silenceToProve) client->received.clear();
        silenceToProve = true;
        const qsizetype target = handledChars + text.size();
        client->send(Wire(text));
        ASSERT_TRUE(WaitFor([&] { return handledChars >= target; }, 30000)) << "not handled";
        if (proveNow) ProveSilence();
    }
    // Proves that nothing sent since the last proof got a reply: replies keep
    // their order on the connection, so the reply to a following request must
    // be the only bytes received. (Inside an unfinished add-in frame that
    // request would become part of the frame; such a test proves it later.)
    void ProveSilence() {
        silenceToProve = false;
        const QByteArray probe = Wire(Config("2"));
        const QByteArray reply = Wire(kOk);
        const qsizetype target = handledChars + probe.size();
        client->send(probe);
        ASSERT_TRUE(WaitFor([&] { return handledChars >= target && client->received.endsWith(reply); }, 30000))
            << client->received.toStdString();
        EXPECT_EQ(client->received, reply) << "a reply came before the following request's";
        client->received.clear();
    }
    bool silenceToProve = false;

    // Characters the server has taken from the client and handled.
    qsizetype handledChars = 0;

    // Members are destroyed in reverse order, so the client and the protocol go before the
    // listener, the jobs and the slots they use.
    PrinterSlots printers;
    std::unique_ptr<MainLists> lists;
    std::unique_ptr<JobStore> jobs;
    std::unique_ptr<Listener> listener;
    std::unique_ptr<RequestProtocol> protocol;
    std::unique_ptr<TestClient> client;
};

TEST_F(RequestProtocolTest, ErrorRepliesByteForByte) {
    // A layout file that is no ZPL format, for a template the view does not hold.
    QFile layout(Path(QStringLiteral("50.lbl")));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write("not a layout\n");
    layout.close();
    const QString noTemplate = Err(QStringLiteral(u"Inställd mall saknas!\r") + kCheck + "\r\r" + kNotStored, "1004");
    const QStringList tooMany(1000, QStringLiteral("v"));
    const QString versionLines =
        QStringLiteral(u"Versionskonflikt råder i Kevra intallationen.\rKontrollera att senaste versionen av "
                       u"Kevra är korrekt installerat på samtliga datorer!");
    struct Case {
        QString request;
        QString reply;
    } cases[] = {
        {Print("1", "1", "WS1", "anna", "1.0"), Err(versionLines, "9002")},
        {Print("1", "1", "WS1", "anna", "1.00", "p"),
         Err(QStringLiteral(u"Okänd utskriftsoperation!\r") + kCheck + "\r\r" + kNotStored, "9003")},
        {Print("0"), Err(QStringLiteral(u"Inställd skrivare saknas!\r") + kCheck + "\r\r" + kNotStored, "1002")},
        {Print("6"), Err(QStringLiteral(u"Inställd skrivare saknas!\r") + kCheck + "\r\r" + kNotStored, "1002")},
        {Print(""), Err(QStringLiteral(u"Inställd skrivare saknas!\r") + kCheck + "\r\r" + kNotStored, "1002")},
        {Print("x"), Err(QStringLiteral(u"Inställd skrivare saknas!\r") + kCheck + "\r\r" + kNotStored, "1002")},
        {Print("4"), Err(QStringLiteral(u"Inställd skrivare saknas!\r") + kCheck + "\r\r" + kNotStored, "1002")},
        {Print("2"),
         Err(QStringLiteral(u"Inställd skrivare är passiv och används inte!\rAktivera skrivaren eller ställ in en "
                            u"annan skrivare!\r\r") + kNotStored, "1003")},
        {Print("1", "99"), Err(QStringLiteral(u"Inställd mall saknas!\r") + kCheck + "\r\r" + kNotStored, "1004")},
        // A NUL in a variable would cut the label short.
        {QString(Print("1")).replace(u"\t\r\n"_s, u"\tab\u0000cd\t\r\n"_s), Err(kNotStored, "1005")},
        // Variables the printer library never takes: more fields than it holds,
        // more text than it sends for one label (each "å" goes out as three bytes).
        {Label(tooMany), Err(kNotStored, "1005")},
        {Label({QString(21846, u'å')}), Err(kNotStored, "1005")},
        {Label({QString(10923, u'å'), QString(10923, u'å')}), Err(kNotStored, "1005")},
        // The check that looks at the layout file finds none the library would send.
        {Label({"a"}, "50", "1"), noTemplate},
        {Config("5"), Err(QStringLiteral(u"Okänd konfigureringsoperation!\r"), "2001")},
        {Config(""), Err(QStringLiteral(u"Okänd konfigureringsoperation!\r"), "2001")},
        // One request that fails two checks gets the answer of the earlier one.
        {Print("1", "1", "WS1", "anna", "1.0", "X"), Err(versionLines, "9002")},
        {Print("4", "99"), Err(QStringLiteral(u"Inställd skrivare saknas!\r") + kCheck + "\r\r" + kNotStored, "1002")},
        {Print("2", "99"),
         Err(QStringLiteral(u"Inställd skrivare är passiv och används inte!\rAktivera skrivaren eller ställ in en "
                            u"annan skrivare!\r\r") + kNotStored, "1003")},
        {Label(tooMany, "1", "0", "2"),
         Err(QStringLiteral(u"Inställd skrivare är passiv och används inte!\rAktivera skrivaren eller ställ in en "
                            u"annan skrivare!\r\r") + kNotStored, "1003")},
        {Label(tooMany, "99"), noTemplate},
        {Label(tooMany, "50", "1"), noTemplate},
    };
    for (const Case& c : cases) EXPECT_EQ(AskAny(c.request), c.reply) << c.request.left(200).toStdString();
    EXPECT_TRUE(Jobs().isEmpty());

    // The stopped service is tested before the printer.
    ctx->g.gbServiceStarted = false;
    const QString stopped =
        Err(QStringLiteral(u"Tjänsten är inte startad.\rStarta tjänsten och försök igen!"), "1001");
    EXPECT_EQ(client->request(Wire(Print("9"))), Wire(stopped));
    EXPECT_EQ(Ask(Print("9", "1", "WS1", "anna", "1.0")), Err(versionLines, "9002")) << "the version comes first";
    EXPECT_EQ(Ask(Config("2")), kOk) << "configuration does not need the service";
    EXPECT_TRUE(Jobs().isEmpty());
}

TEST_F(RequestProtocolTest, AcceptedJobsAreStoredAsReceivedAndAnsweredByPrinterState) {
    PrinterSlot& p3 = printers.gPrinterSlot[3];
    const QString r1 = Print("1"), r2 = Print("3", "2"), r3 = Print("3", "3"), r4 = Print("1", "1");
    EXPECT_EQ(Ask(r1), kOk);

    printers.SrvPrinterSetStatus(p3, PrinterStatus::Error, QStringLiteral("  Papper slut  "));
    // The status text is trimmed for the reply, and the job is stored although the printer is in
    // error.
    EXPECT_EQ(Ask(r2), Notice(QStringLiteral("Papper slut"), "1102"));

    printers.SrvPrinterSetStatus(p3, PrinterStatus::Checking, QStringLiteral("Kontrollerar"));
    // During a check the client is told the error found before it, not the text of the check:
    // "Papper slut" again, but with code 1101 instead of 1102.
    EXPECT_EQ(Ask(r3), Notice(QStringLiteral("Papper slut"), "1101"));

    // Checking after Ready is no news to the client.
    PrinterSlot& p1 = printers.gPrinterSlot[1];
    printers.SrvPrinterSetStatus(p1, PrinterStatus::Checking, QStringLiteral("Kontrollerar"));
    EXPECT_EQ(Ask(r4), kOk);

    // Upper- and lower-case keywords are the same; the mode reads the layout file.
    const QString lower = QString(Print("1")).replace(0, 5, QStringLiteral("kevra"));
    EXPECT_EQ(Ask(lower), kOk);

    // All five are stored, those answered with a notice too, and character for character,
    // including the lower-case keyword and the line end.
    EXPECT_EQ(Jobs(), (QStringList{r1, r2, r3, r4, lower}));
    ASSERT_EQ(lists->lvwJob.count(), 5);
    // The row's tag is the job's Id.
    EXPECT_EQ(lists->lvwJob.row(4).tag, QStringLiteral("5"));
    EXPECT_EQ(lists->panSB.panel(3).picture, SmallImage::TrafficJob);
    EXPECT_TRUE(lists->tmrTrafficStatus.isActive());
}

TEST_F(RequestProtocolTest, TemplateModeChoosesRecordOrLayoutFile) {
    // Template 2 keeps its record but loses its layout file, so the reply shows which of the two a
    // mode looks at. Modes 1 and 2 need the file; 0 and the unknown 7 are content with the record.
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("2.lbl"))));
    const QString noTemplate = Err(QStringLiteral(u"Inställd mall saknas!\r") + kCheck + "\r\r" + kNotStored, "1004");
    auto withMode = [](const QString& mode) {
        QStringList f = Print("1", "2").split('\t');
        f[7] = mode;
        return f.join('\t');
    };
    EXPECT_EQ(Ask(withMode("0")), kOk);
    EXPECT_EQ(Ask(withMode("1")), noTemplate);
    EXPECT_EQ(Ask(withMode("2")), noTemplate);
    EXPECT_EQ(Ask(withMode("7")), kOk);
    EXPECT_EQ(Jobs().size(), 2);
}

// A layout file the printer library would never send counts as none, but
// only for a check that looks at the file; one at the library's limit is a
// layout.
TEST_F(RequestProtocolTest, TemplateModesThatReadTheFileRefuseALayoutTheLibraryNeverSends) {
    const QString noTemplate = Err(QStringLiteral(u"Inställd mall saknas!\r") + kCheck + "\r\r" + kNotStored, "1004");
    const QByteArray format = "^XA^FO10,10^A0N,30,30^FN1^FS";
    struct Case {
        const char* what;
        QByteArray file;
        bool layout;
    } cases[] = {
        {"no ZPL format", "hello\n", false},
        {"a format with a tilde command", "^XA~JR^FN1^FS^XZ", false},
        {"over the size limit",
         format + QByteArray(qsizetype(comapi_wire::kMaxLayoutLength) - format.size() - 2, ' ') + "^XZ", false},
        {"at the size limit",
         format + QByteArray(qsizetype(comapi_wire::kMaxLayoutLength) - format.size() - 3, ' ') + "^XZ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(Path(QStringLiteral("2.lbl")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.file), c.file.size());
        file.close();
        for (const char* mode : {"0", "1", "2", "7"}) {
            const bool readsFile = qstrcmp(mode, "1") == 0 || qstrcmp(mode, "2") == 0;
            EXPECT_EQ(Ask(Label({"a"}, "2", mode)), c.layout || !readsFile ? kOk : noTemplate) << mode;
        }
    }
}

// Just within the printer library's limits is no refusal.
TEST_F(RequestProtocolTest, ALabelAtThePrinterLibrarysLimitsIsStored) {
    const QString requests[] = {
        Label(QStringList(999, QStringLiteral("v"))),
        Label({QString(21845, u'å') + u'x'}),
        Label({QString(10922, u'å'), QString(10922, u'å') + QStringLiteral("xxxx")}),
    };
    for (const QString& request : requests) EXPECT_EQ(AskAny(request), kOk) << request.left(200).toStdString();
    EXPECT_EQ(Jobs(), QStringList(std::begin(requests), std::end(requests)));
}

TEST_F(RequestProtocolTest, AJobThatCannotBeStoredIsNotReportedAsQueued) {
    // Shortened so that the locked database is given up after 200 ms.
    database->busyTimeoutMs = 200;
    {
        // The lock lasts to the end of this block; the checks after it need to read the database.
        SqliteLockHolder other(Path(QStringLiteral("kevra.mdb")), "EXCLUSIVE");
        EXPECT_EQ(Ask(Print("1")), Err(kNotStored, "1005"));
    }
    EXPECT_TRUE(Jobs().isEmpty());
    EXPECT_EQ(lists->lvwJob.count(), 0);
    ASSERT_FALSE(LogLines().isEmpty());
    // JId = 0 because the job had not been given an Id when storing failed.
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("SrvAddJob failed. JId = 0 Error: ")));
    EXPECT_EQ(Ask(Print("1")), kOk) << "the server goes on";
}

// The bound keeps a flood of clients from filling memory; a refusal is the
// reply clients know for a job not stored, and the log says why once a burst.
TEST_F(RequestProtocolTest, ARequestOverTheQueueBoundIsNotStoredAndLoggedOncePerBurst) {
    ctx->g.glMaxQueuedJobs = 3;
    const QString full = QStringLiteral("SrvHandleRequest: the queue holds 3 jobs, its bound (dwMaxQueuedJobs); "
                                        "print requests are not stored until it shrinks.");
    for (int burst = 1; burst <= 2; ++burst) {
        SCOPED_TRACE(burst);
        while (lists->lvwJob.count() < 3) ASSERT_EQ(Ask(Print("1")), kOk);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(Print("3")), Err(kNotStored, "1005"));
        EXPECT_EQ(Jobs().size(), 3);
        EXPECT_EQ(LogLines().filter(QStringLiteral("bound")), QStringList(burst, full));
        // One job leaves the queue: the next request is stored again.
        jobs->SrvDeleteJob(NullToLong(lists->lvwJob.row(0).tag, -1));
        EXPECT_EQ(Ask(Print("3")), kOk);
        jobs->SrvDeleteJob(NullToLong(lists->lvwJob.row(0).tag, -1));
    }
}

TEST_F(RequestProtocolTest, TextWithoutTheKeywordGetsNoReply) {
    // The keyword must be the entire first field: a leading blank, leading tabs or one more letter
    // is enough for silence. The last text would otherwise be a valid configuration request.
    for (const QString& noise : {QStringLiteral(" KEVRA\t1.00\tP\t1\t1"), QStringLiteral("hello"),
                                 QStringLiteral("\t\tKEVRA"), QStringLiteral("KEVRAX\t1.00\tC\t\t\t\t\t\t\t\t2")})
        ExpectSilence(noise);
    EXPECT_EQ(Ask(Config("2")), kOk);
    EXPECT_TRUE(Jobs().isEmpty());
}

TEST_F(RequestProtocolTest, AnOverlongFieldEndsTheHandlingWithALogLine) {
    // The overflow ends the handling of this one request before any reply. The request after it
    // shows that connection and server are still usable.
    ExpectSilence(QStringLiteral("KEVRA\t") + QString(40000, QLatin1Char('1')) + QStringLiteral("\tP\t1"));
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("SrvHandleRequest failed. Error: 6 Overflow"));
    EXPECT_EQ(Ask(Print("1")), kOk);
}

TEST_F(RequestProtocolTest, TrafficIsLoggedWhenTrafficLoggingIsOn) {
    ctx->log.gbUseTrafficLog = 1;
    ExpectSilence(QStringLiteral(u"brus åäö"));
    QFile file(Path(ctx->log.gsLogFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log holds the received characters as Windows-1252, hence the single bytes for å, ä and
    // ö.
    EXPECT_TRUE(file.readAll().contains(" Network traffic\r\nbrus \xe5\xe4\xf6"));
    EXPECT_EQ(lists->panSB.panel(3).picture, SmallImage::TrafficOther);
}

TEST_F(RequestProtocolTest, ChangedTemplateIsForgottenByThePrintersThatHoldIt) {
    // The last slot is forgotten like the first.
    OtherProgram()->Execute(QStringLiteral(
        "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection1) VALUES (5, 'Hall', 1, 1, 'COM2:#9600')"));
    OtherProgram()->Execute(
        QStringLiteral("UPDATE tbPrinter SET CurrentTemplateId = CASE Id WHEN 1 THEN 7 WHEN 5 THEN 7 ELSE 8 END"));
    EXPECT_EQ(Ask(Config("1", "7")), kOk);
    auto file = OtherProgram();
    auto rows = file->OpenSnapshot(QStringLiteral("SELECT Id, CurrentTemplateId FROM tbPrinter ORDER BY Id"));
    QStringList got;
    for (; !rows->Eof(); rows->MoveNext())
        got << rows->Field("Id").toString() + "=" + rows->Field("CurrentTemplateId").toString();
    EXPECT_EQ(got, (QStringList{"1=0", "3=8", "5=0"}));
}

TEST_F(RequestProtocolTest, DeletingTheJobsOfAWorkstationAndUser) {
    struct Case {
        QString ws, user;
        QStringList left;  // job Ids that stay
    } cases[] = {
        {"*", "*", {}},
        {"", "*", {"1", "2", "3", "4", "5"}},
        {"*", "", {"1", "2", "3", "4", "5"}},
        {" ws1 ", "*", {"3", "4", "5"}},  // adjacent rows 1 and 2 both go; trimmed, any case
        {"*", "ANNA", {"3", "4"}},
        {"*", "aNNa", {"3", "4"}},                       // the request's user is folded too
        {"WS3", "BO", {"1", "2", "3", "5"}},             // the row's parts are trimmed
        {"WS3", "ANNA ", {"1", "2", "3", "4", "5"}},     // the request's user is not
        {"WS2", "*", {"1", "2", "4", "5"}},
    };
    for (const Case& c : cases) {
        OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob"));
        jobs->SrvInitAllJobs();
        for (const auto& [ws, user] : {std::pair{"WS1", "anna"}, {"ws1", "Anna"}, {"WS2", "bo"}, {"WS3 ", "bo "},
                                       {"WS3", "anna"}})
            ASSERT_EQ(Ask(Print("1", "1", ws, user)), kOk);
        EXPECT_EQ(Ask(Config("3", "", c.ws, c.user)), kOk);
        QStringList left;
        for (int i = 0; i < lists->lvwJob.count(); ++i) left << lists->lvwJob.row(i).tag;
        EXPECT_EQ(left, c.left) << c.ws.toStdString() << "|" << c.user.toStdString();
        EXPECT_EQ(Jobs().size(), c.left.size());
    }
}

TEST_F(RequestProtocolTest, DeletingMatchesNamesThatDifferInCaseAloneAndTrimsOnlyBlanks) {
    // Job 1 is straße/anna, job 2 WS9 with user bo and a no-break space. Upper and lower case are
    // matched letter by letter, so ß never equals SS. A no-break space is part of the name: WS9
    // followed by one is not WS9, and user BO finds job 2 only with the space included.
    struct Case {
        QString ws, user;
        QStringList left;
    } cases[] = {
        {u"STRAßE"_s, "*", {"2"}},
        {"STRASSE", "*", {"1", "2"}},
        {u"WS9\u00a0"_s, "*", {"1", "2"}},
        {"WS9", "BO", {"1", "2"}},
        {"ws9", u"BO\u00a0"_s, {"1"}},
    };
    for (const Case& c : cases) {
        OtherProgram()->Execute(QStringLiteral("DELETE FROM tbJob"));
        jobs->SrvInitAllJobs();
        ASSERT_EQ(Ask(Print("1", "1", u"straße"_s, "anna")), kOk);
        ASSERT_EQ(Ask(Print("1", "1", "WS9", u"bo\u00a0"_s)), kOk);
        EXPECT_EQ(Ask(Config("3", "", c.ws, c.user)), kOk);
        QStringList left;
        for (int i = 0; i < lists->lvwJob.count(); ++i) left << lists->lvwJob.row(i).tag;
        EXPECT_EQ(left, c.left) << c.ws.toStdString() << "|" << c.user.toStdString();
        EXPECT_EQ(Jobs().size(), c.left.size());
    }
}

// Commits on the server's own connection, counted as SQLite makes them.
class CommitCounter {
public:
    // SQLite keeps a single commit hook for each connection and stores the bare pointer, so the
    // destructor must remove it before this object disappears.
    explicit CommitCounter(sqlite3* handle) : handle_(handle) { sqlite3_commit_hook(handle_, &Count, this); }
    ~CommitCounter() { sqlite3_commit_hook(handle_, nullptr, nullptr); }
    int commits = 0;

private:
    static int Count(void* self) {
        ++static_cast<CommitCounter*>(self)->commits;
        // Zero lets the commit proceed; any other value would turn it into a rollback.
        return 0;
    }
    sqlite3* handle_;
};

// Requests that reach the server together are handled in one pass of the
// event loop, each inside the previous one's yield: their jobs are stored in
// one commit, Ids and rows in the order the handler took them (the traffic
// log's order), and every client is answered.
TEST_F(RequestProtocolTest, ArrivalsOfOnePassAreStoredInOneCommitInArrivalOrder) {
    ctx->log.gbUseTrafficLog = 1;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int c = 0; c < 8; ++c) {
        clients.push_back(std::make_unique<TestClient>(listener->LocalPort()));
        ASSERT_TRUE(clients.back()->connected());
    }
    // The fixture's client has place 1, so the eight new ones fill places 2 to 9.
    ASSERT_TRUE(WaitFor([&] { return !listener->ClientFree(9); }));
    // Created after the set-up, so that only commits caused by the eight requests are counted.
    CommitCounter counter(database->dbMain->connection()->handle);
    for (int c = 0; c < 8; ++c) clients[size_t(c)]->send(Wire(Print("1", "1", QStringLiteral("WS%1").arg(c))));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& c : clients)
            if (c->received.size() < kOk.size()) return false;
        return true;
    }));
    for (const auto& c : clients) EXPECT_EQ(FromCp1252(c->received), kOk);
    // Two and not one: the first request may be handled before the others have reached the server,
    // and then it is stored alone.
    EXPECT_LE(counter.commits, 2) << "one commit for each job";

    QFile file(Path(ctx->log.gsLogFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList arrived;
    // Splitting the logged requests at their tabs leaves each workstation as a part of its own, in
    // the order the handler logged them.
    for (const QByteArray& part : file.readAll().split('\t'))
        if (part.startsWith("WS")) arrived << QString::fromLatin1(part);
    QStringList rows, ids;
    for (int i = 0; i < lists->lvwJob.count(); ++i) {
        // The tag of the workstation cell has the workstation before the bar.
        rows << lists->lvwJob.cell(i, 3).tag.section(QLatin1Char('|'), 0, 0);
        ids << lists->lvwJob.row(i).tag;
    }
    EXPECT_EQ(rows, arrived);
    EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(Jobs().size(), 8);
}

// A request that finds nothing else waiting is stored (and answered) before
// its handler yields; one that finds another arrival waiting yields first, so
// that the other joins its commit.
TEST_F(RequestProtocolTest, ALoneJobIsStoredBeforeTheYieldAndOneWithCompanyAfterIt) {
    std::vector<qsizetype> storedAtYield;
    // Replaces the handler's yield by one that first notes how many jobs are stored. It must still
    // process events, since that is how the next waiting request gets in.
    protocol->yield = [&] {
        storedAtYield.push_back(Jobs().size());
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(Ask(Print("1")), kOk);
    // The lone job is already in the table when its handler yields.
    EXPECT_EQ(storedAtYield, std::vector<qsizetype>{1});

    storedAtYield.clear();
    TestClient other(listener->LocalPort());
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(WaitFor([&] { return !listener->ClientFree(2); }));
    client->received.clear();
    // Both are on the wire before the event loop looks again.
    client->send(Wire(Print("1", "1", QStringLiteral("A"))));
    other.send(Wire(Print("1", "1", QStringLiteral("B"))));
    ASSERT_TRUE(WaitFor([&] { return client->received.size() >= kOk.size() && other.received.size() >= kOk.size(); }));
    EXPECT_EQ(FromCp1252(client->received), kOk);
    EXPECT_EQ(FromCp1252(other.received), kOk);
    // One job is left from the first part. A yields and B is handled inside that yield; both see
    // only the old job, and the commit that follows brings the total to 3.
    EXPECT_EQ(storedAtYield, (std::vector<qsizetype>{1, 1})) << "both yields before the one commit";
    EXPECT_EQ(Jobs().size(), 3);
}

// Another program holds the write lock while many clients keep sending: each
// batch waits for it once, so every request is answered within two busy
// timeouts of being sent, with 1005 and nothing of it stored while the lock
// lasts, and OK once it is gone.
TEST_F(RequestProtocolTest, ALockedFileDelaysEachRequestByAtMostTwoBusyTimeouts) {
    constexpr int kBusyMs = 400, kClients = 12;
    // Set directly on the open connection, whose timeout is already in force.
    sqlite3_busy_timeout(database->dbMain->connection()->handle, kBusyMs);
    const quint16 port = listener->LocalPort();
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, accepted{0}, other{0}, finished{0};
    std::atomic<qint64> slowest{0};
    // IMMEDIATE takes the write lock but still allows reading, so the table can be checked while
    // the lock is held.
    auto lock = std::make_unique<SqliteLockHolder>(Path(QStringLiteral("kevra.mdb")), "IMMEDIATE");
    ASSERT_TRUE(lock->held());
    std::vector<std::thread> threads;
    // The server's thread blocks while it waits for the lock, so the clients need threads of their
    // own to go on sending and measuring.
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            const int fd = ConnectRaw(port);
            const QByteArray request = Wire(Print("1", "1", QStringLiteral("T%1").arg(c)));
            while (fd >= 0 && !stop) {
                QElapsedTimer sent;
                sent.start();
                char buffer[4096];
                if (!WriteAll(fd, request.constData(), size_t(request.size()))) break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                const qint64 took = sent.elapsed();
                // Raises the shared maximum without a lock: when another thread got in first, the
                // exchange fails and loads its value into s, and the loop ends once that is no
                // smaller.
                for (qint64 s = slowest; took > s && !slowest.compare_exchange_weak(s, took);) {
                }
                const QString reply = FromCp1252(QByteArray(buffer, int(n)));
                if (reply == kOk) ++accepted;
                else if (reply == Err(kNotStored, "1005")) ++refused;
                else ++other;
            }
            if (fd >= 0) ::close(fd);
            ++finished;
        });
    // A condition that is never true makes WaitFor simply run the event loop for the given time,
    // here 1200 ms or three busy timeouts.
    WaitFor([] { return false; }, 3 * kBusyMs);
    EXPECT_TRUE(Jobs().isEmpty());
    EXPECT_EQ(lists->lvwJob.count(), 0);
    lock.reset();
    WaitFor([] { return false; }, 300);
    stop = true;
    // Clients may still be waiting for a last reply that only this thread can produce. Joining
    // before all have finished would block both sides.
    EXPECT_TRUE(WaitFor([&] { return finished == kClients; }, 20000));
    for (std::thread& t : threads) t.join();

    EXPECT_GE(refused, kClients);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(other, 0);
    // 2 * 400 + 250 = 1050 ms, the last part being leeway for a loaded machine.
    EXPECT_LT(slowest, 2 * kBusyMs + 250) << "the slowest answer in ms";
    // Each OK stands for exactly one stored job, and no refused request has left one behind.
    EXPECT_EQ(Jobs().size(), accepted.load());
    EXPECT_EQ(lists->lvwJob.count(), accepted.load());
}

class AddinFrameTest : public RequestProtocolTest {
protected:
    void SetUp() override {
        RequestProtocolTest::SetUp();
        // With this switch on, text between {START and {ENDKEVRA} is taken as a job, next to the
        // plain requests.
        ctx->g.gbAddinScala = 1;
    }
};

TEST_F(AddinFrameTest, AFrameSplitOverArrivalsIsStoredOnceWithoutReply) {
    // Even the start marker may be split.
    ExpectSilence(QStringLiteral("noise{STAR"), false);
    ExpectSilence(QStringLiteral("TKEVRA\t1.00\tP\t1"), false);
    EXPECT_TRUE(Jobs().isEmpty());
    // The line break becomes one tab, the form feed disappears, and a tab and a line end close the
    // stored text. The noise before the frame and the x after it are discarded.
    ExpectSilence(QStringLiteral("\t1\r\nmore\f{ENDKEVRA}x"), false);
    EXPECT_EQ(Jobs(), QStringList{QStringLiteral("KEVRA\t1.00\tP\t1\t1\tmore\t\r\n")});
    EXPECT_EQ(listener->ClientBuffer(1), QString());
    EXPECT_EQ(lists->lvwJob.count(), 1);
    ProveSilence();
}

TEST_F(AddinFrameTest, PayloadsAreRewrittenAndTwoFramesInOneArrivalGiveTwoJobs) {
    const QString twelve = QStringLiteral("KEVRA;1.00;P;1;1;2;WS;0;a;b;user;name}");
    const QString fourteen = QStringLiteral("KEVRA;1.00;P;1;1;2;WS;0;a;b;user;name;x;y}");
    ExpectSilence(QStringLiteral("{START") + twelve + QStringLiteral("{ENDKEVRA}\n{START") + fourteen +
                  QStringLiteral("{ENDKEVRA}\n{STARTKEVRA;no;brace{ENDKEVRA}") +
                  u"\n{STARTKEVRA;1.00;P;1;1;2;WS;0;a;b;user;na\u0000me}{ENDKEVRA}"_s +
                  QStringLiteral("\n{STARTKEVRA\t1.00\tP\t1\t1\t2\tWS\t0\t") +
                  QStringList(1000, QStringLiteral("v")).join('\t') + QStringLiteral("{ENDKEVRA}"));
    EXPECT_EQ(Jobs(), (QStringList{
                          QStringLiteral("KEVRA\t1.00\tP\t1\t1\t2\tWS\t0\ta\tb\tuser\tname \t\r\n"),
                          QStringLiteral("KEVRA\t1.00\tP\t1\t1\t2\tWS\t0\ta\tb\tuser\tname\tx;y \t\r\n"),
                          QStringLiteral("KEVRA;no;brace\t\r\n"),
                      }));
    // A frame with a NUL would print cut short.
    EXPECT_EQ(LogLines().filter(QStringLiteral("NUL")),
              QStringList{QStringLiteral("SrvHandleRequest: add-in frame with a NUL character dropped.")});
    // So would one with more variables than the printer library takes.
    EXPECT_EQ(LogLines().filter(QStringLiteral("variables")),
              QStringList{QStringLiteral("SrvHandleRequest: add-in frame with more or longer variables than the "
                                         "printer library takes dropped.")});
}

TEST_F(AddinFrameTest, PlainRequestsAreAnsweredAndTheBufferStaysSmall) {
    EXPECT_EQ(Ask(Print("1")), kOk);
    // The start marker {STARTKEVRA has 11 characters. Up to 10 may have to be kept, because they
    // could be the first part of a marker that continues in the next arrival.
    EXPECT_LT(listener->ClientBuffer(1).size(), 11);

    // A frame that never ends is dropped at the bound, and the next frame
    // is taken as usual.
    const QString chunk(8192, QLatin1Char('a'));
    // 11 characters of marker and 9 * 8192 of filling, 73739 in all; only when everything is
    // handled can the buffer and the log be judged.
    const qsizetype target = handledChars + 11 + 9 * chunk.size();
    client->send(Wire(QStringLiteral("{STARTKEVRA")));
    for (int i = 0; i < 9; ++i) client->send(Wire(chunk));
    ASSERT_TRUE(WaitFor([&] { return handledChars >= target; }, 30000));
    EXPECT_TRUE(LogLines().join('\n').contains("add-in frame"));
    EXPECT_LT(listener->ClientBuffer(1).size(), RequestProtocol::kMaxPendingFrame);
    // Text left over from the dropped frame must not spoil this one: the stored job contains
    // nothing but its own payload.
    ExpectSilence(QStringLiteral("{STARTKEVRA\tnext{ENDKEVRA}"));
    ASSERT_EQ(Jobs().size(), 2);
    EXPECT_EQ(Jobs().last(), QStringLiteral("KEVRA\tnext\t\r\n"));
}

TEST_F(RequestProtocolTest, AClientThatShutsDownItsSendingSideGetsTheReplyToItsPrintRequest) {
    // Without the reply it would send the job again, and it would be stored twice.
    QByteArray got;
    std::atomic<bool> done{false};
    // ReadToEnd blocks until the server closes the connection, so it cannot run on the thread that
    // also runs the server.
    std::thread other([&] {
        const int fd = ConnectRaw(listener->LocalPort());
        const QByteArray request = Wire(Print("1"));
        if (fd >= 0 && WriteAll(fd, request.constData(), size_t(request.size()))) {
            // The server sees the end of the client's data right after the request, while the
            // reply is still owed; it must not take this as a reason to drop the connection.
            shutdown(fd, SHUT_WR);
            got = ReadToEnd(fd);
        }
        if (fd >= 0) ::close(fd);
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 15000));
    // got is written by the other thread without a lock, so it may be read only after the join.
    other.join();
    EXPECT_EQ(FromCp1252(got), kOk);
    EXPECT_EQ(Jobs().size(), 1);
}

}  // namespace
