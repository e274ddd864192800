#pragma once
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <functional>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/comapi/zpl_wire.h"
#include "zpl_reader.h"

class QSocketNotifier;
class QTcpSocket;

// The replies of one line (a TCP connection or the serial line), each sent
// when its delay is over but never before the replies to earlier requests,
// as a printer that answers in turn would.
class ReplyLine : public QObject {
    Q_OBJECT
public:
    ReplyLine(std::function<void(const QByteArray&)> write, QObject* parent);
    void Send(const QByteArray& bytes, int delayMs);

private:
    void Drain();
    void Arm();

    std::function<void(const QByteArray&)> write_;
    std::deque<std::pair<qint64, QByteArray>> queue_;  // due time, bytes
    QElapsedTimer clock_;
    QTimer timer_;
};

struct PrinterOptions {
    QString name;
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
    int baud = 0;  // 0: network only; otherwise also a pseudo-terminal at this rate
    QString outputFolder;
};

// One ZPL label printer: its stored formats, settings and odometer, its
// connections, the queue of formats it works through, and the faults it has
// been told to show.
class SimulatedPrinter : public QObject {
    Q_OBJECT
public:
    explicit SimulatedPrinter(PrinterOptions options, QObject* parent = nullptr);
    ~SimulatedPrinter() override;

    bool Start(QString* error);
    const QString& name() const { return options_.name; }
    // "printer <name> tcp <ip>:<port>[ pty <path> baud <rate>]"
    QString Description() const;
    // One control command without the printer name; returns the reply line.
    QString Control(const QStringList& words);

private:
    // A format waiting its turn, and the line its answers go back on.
    struct Queued {
        std::string text;
        QPointer<ReplyLine> replies;
    };

    void OnNewConnection();
    void OnSocketReadable(QTcpSocket* socket);
    void OnPtyReadable();
    void Take(const ZplItem& item, ReplyLine* replies);
    void Answer(ReplyLine* replies, const std::string& frame);
    void Heard(qint64 bytes);
    void Tilde(const std::string& command, ReplyLine* replies);
    // Works through the queue until it is empty, or a label must wait for
    // the printer (a fault, or the label before it still printing).
    void Work();
    // Carries out one format; false when it prints and the printer cannot.
    bool Carry(const Queued& format);
    int Print(const std::string& recall, const std::string& stored, int copies);
    bool CanPrint() const;
    comapi_wire::HostStatus Status() const;
    void Restart();
    bool PtyRateMatches() const;
    void WriteToPty(const std::string& bytes);
    // Bytes a second the serial line takes in.
    int LineRate() const;

    PrinterOptions options_;
    QTcpServer server_;
    QHash<QTcpSocket*, ZplReader> clients_;
    ReplyLine* ptyReplies_ = nullptr;
    QElapsedTimer clock_;
    double ptyBudget_ = 0;  // bytes the line may still take in now
    qint64 ptyBudgetAt_ = 0;
    int throttle_ = 0;      // bytes a second; 0: the line's own rate
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
    QString ptyPath_;
    QSocketNotifier* ptyNotifier_ = nullptr;
    QSocketNotifier* ptyWritable_ = nullptr;
    std::string ptyOutput_;  // answers the terminal has not taken yet
    ZplReader ptyReader_;

    std::map<std::string, std::string> formats_;  // stored, by name ("R:7.ZPL")
    std::deque<Queued> queue_;
    QTimer printing_;           // runs while labels come out
    int labelsInHand_ = 0;      // copies of the label now printing
    int labelsPrinted_ = 0;
    int downloads_ = 0;  // formats stored (^DF), the same one again included
    qint64 bytesIn_ = 0;   // from every host, over TCP and the serial line
    qint64 bytesOut_ = 0;  // answers (a second copy under "twice" not counted)
    qint64 roundTrips_ = 0;
    bool heardSinceAnswer_ = false;
    long long odometerDots_ = 0;
    int darkness_ = 10;
    std::string speeds_ = "2,6,2";  // ^PR: print, slew, backfeed
    int tearOff_ = 0;
    std::string backfeed_ = "N";
    int calibrations_ = 0;
    int saves_ = 0;
    int pendingBaud_ = 0;
    std::optional<QHostAddress> pendingAddress_;
    std::string subnetMask_ = "255.255.255.0";
    std::string gateway_ = "0.0.0.0";

    bool paperOut_ = false;
    bool ribbonOut_ = false;
    bool headUp_ = false;
    bool paused_ = false;
    bool silent_ = false;
    bool drop_ = false;
    bool twice_ = false;
    bool garbage_ = false;
    int delayMs_ = 0;
    int printDelayMs_ = 0;
};
