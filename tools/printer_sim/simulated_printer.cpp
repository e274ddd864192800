#include "simulated_printer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/comapi/serial_speed.h"
#include "platform/comapi/wire_text.h"

namespace {

constexpr int kCounters = 8;
constexpr std::size_t kMaxLayouts = 16;
// Variables wait for the next label; a client that never prints must not
// fill our memory with them.
constexpr std::size_t kMaxVariables = 64;

// Service commands this printer acts on; every other code is only recorded.
constexpr int kServiceSetAddress = 100;
constexpr int kServiceStoreAndRestart = 3196;
// The parameter that holds the serial rate; it takes effect on restart.
constexpr int kParameterBaud = 30;

std::string Number(int value) { return std::to_string(value); }

QString Escaped(const std::string& bytes) {
    return QString::fromLatin1(comapi_wire::EscapeText(bytes));
}

// Renders a layout: "{n}" is replaced by the n-th variable sent since the last label.
std::string Render(const std::string& layout,
                   const std::vector<std::pair<std::string, int>>& variables) {
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == '{') {
            const std::size_t close = layout.find('}', i);
            if (close != std::string::npos) {
                const auto n = comapi_wire::ParseInt32(std::string_view(layout).substr(i + 1, close - i - 1));
                if (n && *n >= 1) {
                    if (static_cast<std::size_t>(*n) <= variables.size())
                        out += variables[static_cast<std::size_t>(*n - 1)].first;
                    i = close;
                    continue;
                }
            }
        }
        out += layout[i];
    }
    return out;
}

}  // namespace

ReplyLine::ReplyLine(std::function<void(const QByteArray&)> write, QObject* parent)
    : QObject(parent), write_(std::move(write)) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReplyLine::Drain);
}

void ReplyLine::Send(const QByteArray& bytes, int delayMs) {
    if (delayMs <= 0 && queue_.empty()) {
        write_(bytes);
        return;
    }
    qint64 due = clock_.elapsed() + delayMs;
    if (!queue_.empty()) due = std::max(due, queue_.back().first);
    queue_.emplace_back(due, bytes);
    if (!timer_.isActive()) Arm();
}

void ReplyLine::Drain() {
    while (!queue_.empty() && queue_.front().first <= clock_.elapsed()) {
        const QByteArray bytes = std::move(queue_.front().second);
        queue_.pop_front();
        write_(bytes);
    }
    Arm();
}

void ReplyLine::Arm() {
    if (queue_.empty()) return;
    timer_.start(static_cast<int>(std::max<qint64>(0, queue_.front().first - clock_.elapsed())));
}

SimulatedPrinter::SimulatedPrinter(PrinterOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (options_.baud != 0) parameters_[kParameterBaud] = options_.baud;
    for (int c = 1; c <= kCounters; ++c) counters_[c] = {0, 0, 0, 0, 0};
    clock_.start();
    connect(&server_, &QTcpServer::newConnection, this, &SimulatedPrinter::OnNewConnection);
}

SimulatedPrinter::~SimulatedPrinter() {
    if (ptySlave_ >= 0) ::close(ptySlave_);
    if (ptyMaster_ >= 0) ::close(ptyMaster_);
}

bool SimulatedPrinter::Start(QString* error) {
    if (!server_.listen(options_.address, options_.port)) {
        *error = server_.errorString();
        return false;
    }
    options_.port = server_.serverPort();
    if (options_.baud == 0) return true;
    if (!comapi_wire::SerialSpeed(options_.baud)) {
        *error = QStringLiteral("unsupported baud rate %1").arg(options_.baud);
        return false;
    }
    ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ptyMaster_ < 0 || ::grantpt(ptyMaster_) != 0 || ::unlockpt(ptyMaster_) != 0) {
        *error = QStringLiteral("no pseudo-terminal");
        return false;
    }
    ptyPath_ = QString::fromLocal8Bit(::ptsname(ptyMaster_));
    // Holding the terminal side open keeps the line up between the library's
    // opens, and gives us the rate the library set.
    ptySlave_ = ::open(::ptsname(ptyMaster_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ptySlave_ < 0) {
        *error = QStringLiteral("cannot open %1").arg(ptyPath_);
        return false;
    }
    termios tio{};
    ::tcgetattr(ptySlave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(ptySlave_, TCSANOW, &tio);
    ptyReplies_ = new ReplyLine([this](const QByteArray& bytes) { WriteToPty(bytes.toStdString()); }, this);
    ptyNotifier_ = new QSocketNotifier(ptyMaster_, QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimulatedPrinter::OnPtyReadable);
    return true;
}

QString SimulatedPrinter::Description() const {
    QString text = QStringLiteral("printer %1 tcp %2:%3")
                       .arg(options_.name, server_.serverAddress().toString())
                       .arg(server_.serverPort());
    if (ptyMaster_ >= 0) text += QStringLiteral(" pty %1 baud %2").arg(ptyPath_).arg(options_.baud);
    return text;
}

void SimulatedPrinter::OnNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        clients_.insert(socket, RequestReader());
        QPointer<QTcpSocket> target(socket);
        new ReplyLine([target](const QByteArray& bytes) { if (target) target->write(bytes); }, socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnSocketReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clients_.remove(socket);
            socket->deleteLater();
        });
    }
}

void SimulatedPrinter::OnSocketReadable(QTcpSocket* socket) {
    auto client = clients_.find(socket);
    if (client == clients_.end()) return;
    client->Append(socket->readAll());
    while (auto request = client->Next()) {
        if (drop_) {
            socket->abort();
            return;
        }
        const auto reply = Answer(*request);
        if (!reply) continue;
        QByteArray bytes = QByteArray::fromStdString(*reply + "\n");
        if (twice_) bytes += bytes;
        socket->findChild<ReplyLine*>()->Send(bytes, ReplyDelay());
        client = clients_.find(socket);
        if (client == clients_.end()) return;
    }
}

bool SimulatedPrinter::PtyRateMatches() const {
    termios tio{};
    if (::tcgetattr(ptySlave_, &tio) != 0) return false;
    const auto own = comapi_wire::SerialSpeed(options_.baud);
    return own && ::cfgetospeed(&tio) == *own && ::cfgetispeed(&tio) == *own;
}

int SimulatedPrinter::LineRate() const { return throttle_ > 0 ? throttle_ : std::max(1, options_.baud / 10); }

void SimulatedPrinter::OnPtyReadable() {
    // The line takes bytes in at its rate (ten bits a byte), however fast
    // the pseudo-terminal could pass them: a sender that writes faster
    // waits, as on a real line.
    const qint64 now = clock_.elapsed();
    const double rate = LineRate();
    ptyBudget_ = std::min(ptyBudget_ + double(now - ptyBudgetAt_) * rate / 1000.0, std::max(16.0, rate / 10.0));
    ptyBudgetAt_ = now;
    if (ptyBudget_ < 1.0) {
        ptyNotifier_->setEnabled(false);
        QTimer::singleShot(10, Qt::PreciseTimer, this, [this] {
            ptyNotifier_->setEnabled(true);
            OnPtyReadable();
        });
        return;
    }
    char buffer[4096];
    const ssize_t n = ::read(ptyMaster_, buffer, std::min<std::size_t>(sizeof buffer, std::size_t(ptyBudget_)));
    if (n > 0) {
        ptyBudget_ -= double(n);
        ptyReader_.Append(QByteArray(buffer, static_cast<qsizetype>(n)));
    }
    while (auto request = ptyReader_.Next()) {
        // At another rate the printer would only see noise: it stays silent.
        // A dropped connection on a serial line is the same silence.
        if (!PtyRateMatches()) {
            std::fprintf(stderr, "%s: request at the wrong baud rate ignored\n",
                         qPrintable(options_.name));
            continue;
        }
        if (drop_) continue;
        const auto reply = Answer(*request);
        if (!reply) continue;
        QByteArray bytes = QByteArray::fromStdString(*reply + "\n");
        if (twice_) bytes += bytes;
        ptyReplies_->Send(bytes, ReplyDelay());
    }
}

void SimulatedPrinter::WriteToPty(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(ptyMaster_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> SimulatedPrinter::Answer(const Request& request) {
    if (silent_) return std::nullopt;
    const auto split = comapi_wire::SplitWords(request.line, 1);
    if (!split) return Number(-1);
    return AnswerWords(std::string(split->words[0]), request);
}

std::optional<std::string> SimulatedPrinter::AnswerWords(const std::string& verb,
                                                         const Request& request) {
    using comapi_wire::ParseInt32;
    using comapi_wire::SplitWords;
    using comapi_wire::UnescapeText;
    const std::string failed = Number(-1);
    const std::string& line = request.line;

    if (verb == comapi_wire::kSyncVerb) return line;
    if (verb == "STATUS") {
        const auto split = SplitWords(line, 2);
        if (!split || !ParseInt32(split->words[1])) return failed;
        return Number((paperOut_ ? 1 : 0) | (ribbonOut_ ? 4 : 0) | (headUp_ ? 8 : 0));
    }
    if (verb == "SETPARAM") {
        const auto split = SplitWords(line, 3);
        if (!split) return failed;
        const auto number = ParseInt32(split->words[1]);
        const auto value = ParseInt32(split->words[2]);
        if (!number || !value) return failed;
        if (*number == kParameterBaud && !comapi_wire::SerialSpeed(*value)) return failed;
        parameters_[*number] = *value;
        return Number(1);
    }
    if (verb == "LOCK") {
        locked_ = true;
        return Number(1);
    }
    if (verb == "SERVICE") {
        const auto split = SplitWords(line, 2);
        if (!split) return failed;
        const auto code = ParseInt32(split->words[1]);
        const auto input = UnescapeText(split->rest);
        if (!code || !input) return failed;
        if (*code == kServiceSetAddress) {
            // Only loopback: the simulator must never appear on a real network.
            const QHostAddress address(QString::fromStdString(*input));
            if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback())
                return failed;
            pendingAddress_ = address;
        }
        Service& service = services_[*code];
        ++service.count;
        service.lastInput = *input;
        if (*code == kServiceStoreAndRestart) Restart();
        return Number(1) + " ";
    }
    if (verb == "GETCOUNTER") {
        const auto split = SplitWords(line, 2);
        const auto counter = split ? ParseInt32(split->words[1]) : std::nullopt;
        if (!counter || counters_.count(*counter) == 0) return failed;
        std::string reply = Number(1);
        for (int value : counters_[*counter]) reply += " " + Number(value);
        return reply;
    }
    if (verb == "SETCOUNTER") {
        const auto split = SplitWords(line, 6);
        if (!split) return failed;
        int values[5];
        for (int i = 0; i < 5; ++i) {
            const auto value = ParseInt32(split->words[static_cast<std::size_t>(i + 1)]);
            if (!value) return failed;
            values[i] = *value;
        }
        if (counters_.count(values[0]) == 0) return failed;
        auto& counter = counters_[values[0]];
        counter = {values[1], values[2], values[3], values[4], counter[4]};
        return Number(1);
    }
    if (verb == "INIT") {
        const auto split = SplitWords(line, 1);
        const auto mode = UnescapeText(split->rest);
        // "a" clears the whole memory; no other mode is known to this printer.
        if (!mode || *mode != "a") return failed;
        layouts_.clear();
        currentLayout_.clear();
        variables_.clear();
        return Number(1);
    }
    if (verb == "LAYOUT") {
        const auto split = SplitWords(line, 3);
        const auto name = split ? UnescapeText(split->rest) : std::nullopt;
        if (!name || name->empty()) return failed;
        if (request.bodyTooLarge) return Number(-8);
        // A body that does not match its checksum was cut off and filled
        // up by the sender: it is no layout.
        if (split->words[2] != std::to_string(comapi_wire::LayoutChecksum(request.body)))
            return Number(-3);
        const auto stored = layouts_.find(*name);
        if (stored != layouts_.end() && stored->second == request.body) {
            currentLayout_ = *name;
            return Number(-7);  // already in memory
        }
        if (stored == layouts_.end() && layouts_.size() >= kMaxLayouts) return Number(-8);
        layouts_[*name] = request.body;
        currentLayout_ = *name;
        return Number(1);
    }
    if (verb == "VAR") {
        const auto split = SplitWords(line, 2);
        const auto count = split ? ParseInt32(split->words[1]) : std::nullopt;
        const auto text = split ? UnescapeText(split->rest) : std::nullopt;
        if (!count || *count < 1 || !text) return failed;
        if (variables_.size() >= kMaxVariables) return Number(-8);
        variables_.emplace_back(*text, *count);
        return Number(1);
    }
    if (verb == "PRINT") {
        const auto split = SplitWords(line, 2);
        const auto count = split ? ParseInt32(split->words[1]) : std::nullopt;
        const auto mode = split ? UnescapeText(split->rest) : std::nullopt;
        if (!count || *count < 1 || !mode) return failed;
        return Print(*count, *mode);
    }
    return failed;
}

std::string SimulatedPrinter::Print(int count, const std::string& mode) {
    // The variables belong to this one label, printed or not.
    struct Clear {
        std::vector<std::pair<std::string, int>>& variables;
        ~Clear() { variables.clear(); }
    } clear{variables_};
    if (paperOut_) return Number(-4);
    if (ribbonOut_) return Number(-5);
    if (headUp_) return Number(-1);
    const auto layout = layouts_.find(currentLayout_);
    if (layout == layouts_.end()) return Number(-1);
    std::string label = "printer " + options_.name.toStdString() + "\nlayout " + layout->first +
                        "\nmode " + mode + "\n";
    for (std::size_t i = 0; i < variables_.size(); ++i)
        label += "variable " + std::to_string(i + 1) + " " + variables_[i].first + "\n";
    label += "\n" + Render(layout->second, variables_);
    for (int copy = 0; copy < count; ++copy) {
        ++labelsPrinted_;
        const QString path = QDir(options_.outputFolder)
                                 .filePath(QStringLiteral("%1-%2.label")
                                               .arg(options_.name)
                                               .arg(labelsPrinted_, 4, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(label.data(), static_cast<qint64>(label.size())) !=
                static_cast<qint64>(label.size()))
            return Number(-3);
        ++counters_[1][0];
    }
    if (printDelayMs_ > 0) {
        const qint64 now = clock_.elapsed();
        printingUntil_ = std::max(printingUntil_, now) + qint64(printDelayMs_) * count;
        printWaitMs_ = int(printingUntil_ - now);
    }
    return Number(1);
}

int SimulatedPrinter::ReplyDelay() {
    const int wait = delayMs_ + printWaitMs_;
    printWaitMs_ = 0;
    return wait;
}

// Stored settings take effect: the serial rate of parameter 30 and the
// address of service command 100. The connection that asked stays up.
void SimulatedPrinter::Restart() {
    if (options_.baud != 0) options_.baud = parameters_[kParameterBaud];
    if (pendingAddress_ && *pendingAddress_ != server_.serverAddress()) {
        const QHostAddress old = server_.serverAddress();
        server_.close();
        if (!server_.listen(*pendingAddress_, options_.port)) {
            std::fprintf(stderr, "%s: cannot move to %s, staying at %s\n",
                         qPrintable(options_.name), qPrintable(pendingAddress_->toString()),
                         qPrintable(old.toString()));
            server_.listen(old, options_.port);
        }
    }
    pendingAddress_.reset();
}

QString SimulatedPrinter::Control(const QStringList& words) {
    const QString what = words.value(0);
    if (what == QLatin1String("fault") && words.size() == 3) {
        const bool on = words[2] == QLatin1String("on");
        if (!on && words[2] != QLatin1String("off")) return QStringLiteral("error on or off");
        const QString fault = words[1];
        if (fault == QLatin1String("paper")) paperOut_ = on;
        else if (fault == QLatin1String("ribbon")) ribbonOut_ = on;
        else if (fault == QLatin1String("head")) headUp_ = on;
        else if (fault == QLatin1String("silent")) silent_ = on;
        else if (fault == QLatin1String("twice")) twice_ = on;
        else if (fault == QLatin1String("drop")) {
            drop_ = on;
            if (on)
                for (QTcpSocket* socket : clients_.keys()) socket->abort();
        } else {
            return QStringLiteral("error unknown fault ") + fault;
        }
        return QStringLiteral("ok");
    }
    // "slow <ms>", "printdelay <ms>" and "throttle <bytes a second>": a whole
    // number, 0 or more.
    const auto setAmount = [&words](int& into, const char* unit) {
        bool ok = false;
        const int value = words[1].toInt(&ok);
        if (!ok || value < 0) return QStringLiteral("error ") + QLatin1String(unit);
        into = value;
        return QStringLiteral("ok");
    };
    if (what == QLatin1String("slow") && words.size() == 2) return setAmount(delayMs_, "milliseconds");
    if (what == QLatin1String("printdelay") && words.size() == 2) return setAmount(printDelayMs_, "milliseconds");
    if (what == QLatin1String("throttle") && words.size() == 2) return setAmount(throttle_, "bytes per second");
    if (what != QLatin1String("get") || words.size() < 2) return QStringLiteral("error unknown command");
    const QString item = words[1];
    bool ok = false;
    const int n = words.value(2).toInt(&ok);
    if (item == QLatin1String("param") && ok) {
        const auto found = parameters_.find(n);
        return found == parameters_.end() ? QStringLiteral("ok none")
                                          : QStringLiteral("ok %1").arg(found->second);
    }
    if (item == QLatin1String("counter") && ok && counters_.count(n)) {
        QString reply = QStringLiteral("ok");
        for (int value : counters_[n]) reply += QStringLiteral(" %1").arg(value);
        return reply;
    }
    if (item == QLatin1String("service") && ok) {
        const Service service = services_.count(n) ? services_[n] : Service();
        return QStringLiteral("ok %1 %2").arg(service.count).arg(Escaped(service.lastInput));
    }
    if (item == QLatin1String("locked")) return QStringLiteral("ok %1").arg(locked_ ? 1 : 0);
    if (item == QLatin1String("baud")) return QStringLiteral("ok %1").arg(options_.baud);
    if (item == QLatin1String("labels")) return QStringLiteral("ok %1").arg(labelsPrinted_);
    if (item == QLatin1String("address"))
        return QStringLiteral("ok %1:%2").arg(server_.serverAddress().toString()).arg(options_.port);
    if (item == QLatin1String("layouts")) {
        QStringList names;
        for (const auto& [name, body] : layouts_) names << Escaped(name);
        return (QStringLiteral("ok ") + names.join(QLatin1Char(' '))).trimmed();
    }
    return QStringLiteral("error unknown item");
}
