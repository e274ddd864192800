// Labels through the whole program: client requests to the installed server,
// the vendor library to the simulated ZPL printer, and each recorded label
// drawn by an independent renderer and compared, pixel for pixel, with the
// drawing of the same label written out by hand.
#include "installed_program_support.h"

#include <QImage>
#include <QRegularExpression>

namespace {

// One request and, written out by hand, what its fields must print as: the
// ^FD text of each field number, with every byte the printer must not read
// as a command (and every letter above 0x7E) as its ^FH escape.
struct LabelCase {
    const char* what;
    int templateId;
    int templateCheck;  // 1: the layout file is enough (the test label has no template record)
    int copies;
    QStringList fields;  // from the request's ninth field on
    std::map<int, QString> byHand;
};

class ZplLabels : public WithPrinter {
protected:
    QString Layout(int id) const {
        QFile file(QDir(program).filePath(QStringLiteral("%1.lbl").arg(id)));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    // The layout with its fields filled in, as someone would write the label.
    QString ByHand(const LabelCase& c) const {
        QString zpl = Layout(c.templateId);
        static const QRegularExpression field(QStringLiteral("\\^FN(\\d+)\\^FS"));
        QString out;
        qsizetype at = 0;
        for (auto it = field.globalMatch(zpl); it.hasNext();) {
            const auto match = it.next();
            out += zpl.mid(at, match.capturedStart() - at);
            const auto text = c.byHand.find(match.captured(1).toInt());
            out += QStringLiteral("^FH^FD") + (text == c.byHand.end() ? QString() : text->second) +
                   QStringLiteral("^FS");
            at = match.capturedEnd();
        }
        return out + zpl.mid(at);
    }
    // Draws the files into folder; their pictures in order, null on failure.
    std::vector<QImage> Render(const QStringList& files, const QString& folder) {
        QProcess node;
        node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        node.start(QStringLiteral("node"),
                   QStringList{QStringLiteral(KEVRA_SOURCE_DIR "/tools/zpl_render/render.js"), folder} + files);
        if (!node.waitForFinished(120000) || node.exitCode() != 0) {
            ADD_FAILURE() << "the renderer failed (scripts/bootstrap installs it)";
            return {};
        }
        std::vector<QImage> images;
        for (const QString& line : QString::fromUtf8(node.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            images.emplace_back(line.trimmed());
        return images;
    }
};

TEST_F(ZplLabels, EveryLayoutPrintsAsTheSameLabelWrittenByHand) {
    const LabelCase cases[] = {
        {"address label", 1, 0, 1,
         {QStringLiteral("ref ^FS~JR_1"), QString(), QStringLiteral("Anna Ålund"), QStringLiteral("Order ^XZ 4711"),
          QStringLiteral("Björn Åkesson"), QStringLiteral("Storgatan 1_2"), QStringLiteral("123 45 Västerås")},
         {{1, QStringLiteral("ref _5EFS_7EJR_5F1")}, {3, QStringLiteral("Anna _C5lund")},
          {4, QStringLiteral("Order _5EXZ 4711")}, {5, QStringLiteral("Bj_F6rn _C5kesson")},
          {6, QStringLiteral("Storgatan 1_5F2")}, {7, QStringLiteral("123 45 V_E4ster_E5s")}}},
        {"product label, two copies", 2, 0, 2,
         {QString(), QString(), QStringLiteral("anna"), QStringLiteral("Inleverans 12"),
          QStringLiteral("Kaffe ~ mörkrost"), QStringLiteral("7310865004703"), QStringLiteral("500 g ^ påse")},
         {{3, QStringLiteral("anna")}, {4, QStringLiteral("Inleverans 12")},
          {5, QStringLiteral("Kaffe _7E m_F6rkrost")}, {6, QStringLiteral("7310865004703")},
          {7, QStringLiteral("500 g _5E p_E5se")}}},
        {"product label again: the layout is current", 2, 0, 1,
         {QString(), QString(), QStringLiteral("anna"), QStringLiteral("Inleverans 13"), QStringLiteral("Te"),
          QStringLiteral("7310865071002"), QStringLiteral("20 påsar")},
         {{3, QStringLiteral("anna")}, {4, QStringLiteral("Inleverans 13")}, {5, QStringLiteral("Te")},
          {6, QStringLiteral("7310865071002")}, {7, QStringLiteral("20 p_E5sar")}}},
        {"pallet label", 3, 0, 1,
         {QStringLiteral("Lager Ö"), QString(), QStringLiteral("åsa"), QStringLiteral("Utleverans 9"),
          QStringLiteral("Kund AB"), QStringLiteral("00373500310012345678"), QStringLiteral("40 kartonger")},
         {{1, QStringLiteral("Lager _D6")}, {3, QStringLiteral("_E5sa")}, {4, QStringLiteral("Utleverans 9")},
          {5, QStringLiteral("Kund AB")}, {6, QStringLiteral("00373500310012345678")},
          {7, QStringLiteral("40 kartonger")}}},
        {"test label", 0, 1, 1, {QStringLiteral("Kevra ~ test_")}, {{1, QStringLiteral("Kevra _7E test_5F")}}},
    };
    QProcess* server = Start();
    ASSERT_TRUE(server);
    QStringList expected;  // the hand-written label of each printed copy, in print order
    int n = 0;
    for (const LabelCase& c : cases) {
        const QString request = QStringLiteral("KEVRA\t1.00\tP\t1\t%1\t%2\tWS1\t%3\t")
                                    .arg(c.templateId).arg(c.copies).arg(c.templateCheck) +
                                c.fields.join(QLatin1Char('\t'));
        ASSERT_TRUE(Request(request).startsWith("KEVRA\tOK")) << c.what;
        for (int copy = 0; copy < c.copies; ++copy) {
            const QString file = dir.filePath(QStringLiteral("hand-%1.zpl").arg(++n));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(ByHand(c).toLatin1());
            expected << file;
        }
    }
    ASSERT_TRUE(WaitFor([&] { return QueuedJobs().isEmpty(); }, 30000)) << QueuedJobs().join(' ').toStdString();
    QStringList printed;
    for (const QString& name : QDir(labels).entryList({QStringLiteral("*.zpl")}, QDir::Files, QDir::Name))
        printed << QDir(labels).filePath(name);
    ASSERT_EQ(printed.size(), expected.size());
    EXPECT_EQ(sim.Get(QStringLiteral("NET"), QStringLiteral("downloads")), QStringLiteral("4"))
        << "the product layout goes once";

    const std::vector<QImage> fromPrinter = Render(printed, dir.filePath(QStringLiteral("printed")));
    const std::vector<QImage> byHand = Render(expected, dir.filePath(QStringLiteral("hand")));
    ASSERT_EQ(fromPrinter.size(), static_cast<std::size_t>(printed.size()));
    ASSERT_EQ(byHand.size(), fromPrinter.size());
    for (std::size_t i = 0; i < byHand.size(); ++i) {
        SCOPED_TRACE(printed[static_cast<qsizetype>(i)].toStdString());
        const QImage a = fromPrinter[i].convertToFormat(QImage::Format_RGB32);
        const QImage b = byHand[i].convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), b.size());
        int differ = 0;
        int dark = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                differ += a.pixel(x, y) != b.pixel(x, y);
                dark += qGray(a.pixel(x, y)) < 128;
            }
        EXPECT_EQ(differ, 0) << "pixels that differ from the label written by hand";
        EXPECT_GT(dark, 2000) << "a label with little on it";
    }
    EXPECT_EQ(server->state(), QProcess::Running);
}

// Three printers whose host status says paper out, ribbon out and head open:
// the start-up check puts each in Error with the server's own text for it,
// and a client's request for each is answered with that text (notice 1102).
TEST_F(InstalledProgram, EachStoppedPrinterIsReportedToTheClientInTheServersWords) {
    PrinterSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("PAPER"), QStringLiteral("RIBBON"), QStringLiteral("HEAD")},
                          dir.filePath(QStringLiteral("labels")), &error))
        << error.toStdString();
    struct Case {
        const char* printer;
        const char* fault;
        QString text;  // 13005, 13009, 13010
    };
    const Case cases[] = {
        {"PAPER", "paper", QStringLiteral("Slut på papper")},
        {"RIBBON", "ribbon", QStringLiteral("Slut på färgband")},
        {"HEAD", "head", QStringLiteral("Printerhuvud uppfällt")},
    };
    int id = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(sim.Command(QStringLiteral("fault %1 %2 on").arg(QLatin1String(c.printer), QLatin1String(c.fault))),
                  QStringLiteral("ok"));
        Sql(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection2) "
                           "VALUES (?1, ?2, 1, 2, ?3)"),
            {++id, QLatin1String(c.printer), QStringLiteral("127.0.0.1#%1").arg(sim.printer(QLatin1String(c.printer)).port)});
    }
    Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
    QProcess* server = Start();
    ASSERT_TRUE(server);
    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const QString request = QStringLiteral("KEVRA\t1.00\tP\t%1\t1\t1\tWS1\t0\t\t\tanna\tjob\tx").arg(++id);
        QByteArray reply;
        // The start-up check may still be on its way: until it is back the reply has no notice.
        WaitFor([&] { reply = Request(request); return reply.endsWith("1102"); }, 15000);
        EXPECT_TRUE(reply.startsWith("KEVRA\tOK")) << reply.toStdString();
        EXPECT_TRUE(reply.endsWith("1102")) << reply.toStdString();
        EXPECT_TRUE(reply.contains(ToCp1252(c.text))) << reply.toStdString();
    }
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("labels"))).entryList(QDir::Files).isEmpty()) << "nothing printed";
}

}  // namespace

