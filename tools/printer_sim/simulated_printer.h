#pragma once
#include <QHash>
#include <QHostAddress>
#include <QObject>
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

#include "request_reader.h"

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

// One label printer: its memory (parameters, counters, lock, address, layouts,
// variables), its connections, and the faults it has been told to show.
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
    struct Service {
        int count = 0;
        std::string lastInput;
    };

    void OnNewConnection();
    void OnSocketReadable(QTcpSocket* socket);
    void OnPtyReadable();
    // The reply line to one request, or nullopt for none.
    std::optional<std::string> Answer(const Request& request);
    // The delay of the reply just answered: the slow answer and the labels' print time.
    int ReplyDelay();
    std::optional<std::string> AnswerWords(const std::string& verb, const Request& request);
    std::string Print(int count, const std::string& mode);
    void Restart();
    bool PtyRateMatches() const;
    void WriteToPty(const std::string& bytes);
    // Bytes a second the serial line takes in.
    int LineRate() const;

    PrinterOptions options_;
    QTcpServer server_;
    QHash<QTcpSocket*, RequestReader> clients_;
    ReplyLine* ptyReplies_ = nullptr;
    QElapsedTimer clock_;
    double ptyBudget_ = 0;  // bytes the line may still take in now
    qint64 ptyBudgetAt_ = 0;
    int throttle_ = 0;      // bytes a second; 0: the line's own rate
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
    QString ptyPath_;
    QSocketNotifier* ptyNotifier_ = nullptr;
    RequestReader ptyReader_;

    std::map<int, int> parameters_;
    std::map<int, std::array<int, 5>> counters_;
    bool locked_ = false;
    std::map<int, Service> services_;
    std::optional<QHostAddress> pendingAddress_;
    std::map<std::string, std::string> layouts_;
    std::string currentLayout_;
    std::vector<std::pair<std::string, int>> variables_;
    int labelsPrinted_ = 0;

    bool paperOut_ = false;
    bool ribbonOut_ = false;
    bool headUp_ = false;
    bool silent_ = false;
    bool drop_ = false;
    bool twice_ = false;
    int delayMs_ = 0;
    // Each label takes this long to print; the labels of all lines come out
    // one after another, so a PRINT waits for the ones before it.
    int printDelayMs_ = 0;
    qint64 printingUntil_ = 0;  // on clock_
    // The wait that the last Answer's labels add to its reply.
    int printWaitMs_ = 0;

};
