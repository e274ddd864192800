/*
 * Plays a ZPL label printer to hosts that connect over TCP or, when a baud rate is given, through
 * a pseudo-terminal. The bytes of a connection go through its own ZplReader; Take runs tilde
 * commands at once and puts formats in one queue that all connections share. Work empties that
 * queue in order through Carry, which stores, lists or deletes formats, changes settings, and has
 * Print write one file per copy. Answers go back through Answer to the ReplyLine of the connection
 * that asked. The printing timer and some of the faults hold the queue back, so code that ends
 * either must call Work again. Sockets, notifiers and timers all need a running Qt event loop.
 */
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

namespace {

// Label length in dots when a format does not give one (^LL): 6 inches at
// 8 dots a millimetre.
constexpr int kDefaultLabelDots = 1218;
// At this density the default label of 1218 dots moves the odometer by exactly 6 inches.
constexpr int kDotsPerInch = 203;

// The commands of a format: "^XX" and its parameters, up to the next '^'.
std::vector<std::string> Commands(const std::string& format) {
    // Text before the first '^' is skipped, and the caret itself is left off: "^XA^FDHi^FS^XZ"
    // gives "XA", "FDHi", "FS" and "XZ". Code and Parameters rely on the two letters coming first.
    std::vector<std::string> commands;
    std::size_t at = format.find('^');
    while (at != std::string::npos) {
        const std::size_t next = format.find('^', at + 1);
        commands.push_back(format.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return commands;
}

std::string Code(const std::string& command) { return command.substr(0, 2); }
// A command can be shorter than two characters, as between two carets in a row, and substr(2)
// would then throw; hence the size check. "LL812" gives "812", "XA" gives an empty string.
std::string Parameters(const std::string& command) { return command.size() > 2 ? command.substr(2) : std::string(); }

// "R:*.ZPL" matches every stored format, any other pattern only itself.
bool Matches(const std::string& pattern, const std::string& name) {
    return pattern == "R:*.ZPL" || pattern == "R:*.*" || pattern == "*:*.*" || pattern == name;
}

// Empty content still makes a whole frame, which is how Carry answers a request for a format that
// is not stored.
std::string Framed(const std::string& content) {
    return std::string(1, comapi_wire::kStx) + content + comapi_wire::kEtx + "\r\n";
}

// The first ^LL with a positive number wins. One that does not parse, or is zero or less, is
// passed over and the search goes on.
int LabelDots(const std::string& format) {
    for (const std::string& command : Commands(format))
        if (Code(command) == "LL")
            if (const auto dots = comapi_wire::ParseInt32(Parameters(command)); dots && *dots > 0) return *dots;
    return kDefaultLabelDots;
}

}  // namespace

ReplyLine::ReplyLine(std::function<void(const QByteArray&)> write, QObject* parent)
    : QObject(parent), write_(std::move(write)) {
    // Due times in the queue are readings of this clock, so it has to run before the first Send.
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReplyLine::Drain);
}

// Without a delay the bytes go straight out, but only while nothing is waiting. Otherwise they
// join the queue and are due no earlier than the entry before them: with one answer due at 500 ms,
// another sent at 100 ms without delay is also due at 500. Due times in the queue thus never
// decrease, and Drain need look only at the front.
void ReplyLine::Send(const QByteArray& bytes, int delayMs) {
    if (delayMs <= 0 && queue_.empty()) {
        write_(bytes);
        return;
    }
    qint64 due = clock_.elapsed() + delayMs;
    if (!queue_.empty()) due = std::max(due, queue_.back().first);
    queue_.emplace_back(due, bytes);
    // A running timer is already set for the front entry, which is due no later than this one.
    if (!timer_.isActive()) Arm();
}

void ReplyLine::Drain() {
    // Sends everything that is due, so answers with the same due time go out in one pass. If the
    // timer fires a little early, the front entry stays and Arm waits for the remainder.
    while (!queue_.empty() && queue_.front().first <= clock_.elapsed()) {
        const QByteArray bytes = std::move(queue_.front().second);
        queue_.pop_front();
        write_(bytes);
    }
    Arm();
}

void ReplyLine::Arm() {
    if (queue_.empty()) return;
    // The front may have come due since it was looked at; the time is held at 0 because a timer
    // takes no negative interval.
    timer_.start(static_cast<int>(std::max<qint64>(0, queue_.front().first - clock_.elapsed())));
}

SimulatedPrinter::SimulatedPrinter(PrinterOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    clock_.start();
    printing_.setSingleShot(true);
    printing_.setTimerType(Qt::PreciseTimer);
    // The copies in hand are done together when the timer ends. It is single-shot and so no longer
    // active here, which lets Work take the next format.
    connect(&printing_, &QTimer::timeout, this, [this] {
        labelsInHand_ = 0;
        Work();
    });
    connect(&server_, &QTcpServer::newConnection, this, &SimulatedPrinter::OnNewConnection);
}

SimulatedPrinter::~SimulatedPrinter() {
    // The descriptors stay at -1 when there is no serial line or Start did not get that far.
    if (ptySlave_ >= 0) ::close(ptySlave_);
    if (ptyMaster_ >= 0) ::close(ptyMaster_);
}

bool SimulatedPrinter::Start(QString* error) {
    if (!server_.listen(options_.address, options_.port)) {
        *error = server_.errorString();
        return false;
    }
    // Port 0 lets the system pick one. The real number is kept because Restart listens on it again
    // at a new address and Control reports it.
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
    // Raw mode passes bytes unchanged and turns echo off. With echo on, the terminal would send
    // the printer's own answers back to it as if the host had written them.
    termios tio{};
    ::tcgetattr(ptySlave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(ptySlave_, TCSANOW, &tio);
    ptyReplies_ = new ReplyLine([this](const QByteArray& bytes) { WriteToPty(bytes.toStdString()); }, this);
    ptyNotifier_ = new QSocketNotifier(ptyMaster_, QSocketNotifier::Read, this);
    // The master side can nearly always be written to, so this notifier would fire without pause.
    // It stays off until WriteToPty has bytes left over; the empty string it then passes just
    // sends more of those.
    ptyWritable_ = new QSocketNotifier(ptyMaster_, QSocketNotifier::Write, this);
    ptyWritable_->setEnabled(false);
    connect(ptyWritable_, &QSocketNotifier::activated, this, [this] { WriteToPty({}); });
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
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        clients_.insert(socket, ZplReader());
        QPointer<QTcpSocket> target(socket);
        // As a child of the socket, the ReplyLine is found again by OnSocketReadable and is
        // deleted with the socket. Formats still queued hold it by QPointer, so their later
        // answers see null and are dropped by Answer.
        new ReplyLine([target](const QByteArray& bytes) { if (target) target->write(bytes); }, socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnSocketReadable(socket); });
        // Removing the entry is what tells OnSocketReadable that the client is gone. The socket is
        // still emitting this signal, so it may not be deleted on the spot.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clients_.remove(socket);
            socket->deleteLater();
        });
    }
}

void SimulatedPrinter::OnSocketReadable(QTcpSocket* socket) {
    auto client = clients_.find(socket);
    if (client == clients_.end()) return;
    const QByteArray bytes = socket->readAll();
    Heard(bytes.size());
    client->Append(bytes);
    while (auto item = client->Next()) {
        // The abort emits disconnected, which removes this client's entry and with it the reader
        // that the loop is using; hence the return straight after.
        if (drop_) {
            socket->abort();
            return;
        }
        Take(*item, socket->findChild<ReplyLine*>());
        // The entry is looked up afresh after each item, since a disconnect during Take would
        // leave the iterator dangling.
        client = clients_.find(socket);
        if (client == clients_.end()) return;
    }
}

// The terminal's settings belong to the device and not to one descriptor, so the slave side held
// open here shows the rate that the host set on its own. Both directions must agree with the
// printer's rate. A rate unknown to SerialSpeed, which ^SC can bring in, matches nothing.
bool SimulatedPrinter::PtyRateMatches() const {
    termios tio{};
    if (::tcgetattr(ptySlave_, &tio) != 0) return false;
    const auto own = comapi_wire::SerialSpeed(options_.baud);
    return own && ::cfgetospeed(&tio) == *own && ::cfgetispeed(&tio) == *own;
}

// At 9600 baud this is 960 bytes a second. A throttle above 0 replaces the rate; the floor of 1
// keeps a very low baud rate from stopping the line for good.
int SimulatedPrinter::LineRate() const { return throttle_ > 0 ? throttle_ : std::max(1, options_.baud / 10); }

void SimulatedPrinter::OnPtyReadable() {
    // The line takes bytes in at its rate (ten bits a byte), however fast
    // the pseudo-terminal could pass them: a sender that writes faster
    // waits, as on a real line.
    const qint64 now = clock_.elapsed();
    const double rate = LineRate();
    // The budget grows with the time passed and is capped at a tenth of a second's worth, so that
    // an idle line does not save up a burst. At 960 bytes a second, 10 ms add 9.6 bytes and the
    // cap is 96; at 100 bytes a second the cap is 16, not 10.
    ptyBudget_ = std::min(ptyBudget_ + double(now - ptyBudgetAt_) * rate / 1000.0, std::max(16.0, rate / 10.0));
    ptyBudgetAt_ = now;
    // Less than one whole byte is allowed. The unread data would make the notifier fire again at
    // once, so it is switched off for 10 ms while the budget grows.
    if (ptyBudget_ < 1.0) {
        ptyNotifier_->setEnabled(false);
        QTimer::singleShot(10, Qt::PreciseTimer, this, [this] {
            ptyNotifier_->setEnabled(true);
            OnPtyReadable();
        });
        return;
    }
    char buffer[4096];
    // The budget is at least 1 here, so the read never asks for zero bytes. What is not read stays
    // in the terminal and holds the sender back once that is full. The descriptor does not block,
    // so a retry that finds nothing to read returns at once.
    const ssize_t n = ::read(ptyMaster_, buffer, std::min<std::size_t>(sizeof buffer, std::size_t(ptyBudget_)));
    if (n > 0) {
        ptyBudget_ -= double(n);
        Heard(n);
        ptyReader_.Append(QByteArray(buffer, static_cast<qsizetype>(n)));
    }
    while (auto item = ptyReader_.Next()) {
        // At another rate the printer would only see noise: it stays silent.
        // A dropped connection on a serial line is the same silence.
        if (!PtyRateMatches()) {
            std::fprintf(stderr, "%s: bytes at the wrong baud rate ignored\n",
                         qPrintable(options_.name));
            continue;
        }
        // Next has already taken the item out of the reader, so it is lost and does not come up
        // again when the fault ends.
        if (drop_) continue;
        Take(*item, ptyReplies_);
    }
}

void SimulatedPrinter::WriteToPty(const std::string& bytes) {
    // A long answer (a stored format read back) is more than the terminal
    // buffers: the rest goes out as the other end takes it in.
    ptyOutput_ += bytes;
    // New bytes were added behind the old ones, so answers keep their order even when the terminal
    // takes just part of one.
    while (!ptyOutput_.empty()) {
        const ssize_t n = ::write(ptyMaster_, ptyOutput_.data(), ptyOutput_.size());
        if (n <= 0) break;
        ptyOutput_.erase(0, static_cast<std::size_t>(n));
    }
    ptyWritable_->setEnabled(!ptyOutput_.empty());
}

// A tilde command overtakes the formats still waiting, so a host can ask for the status while a
// fault or a running print holds the queue.
void SimulatedPrinter::Take(const ZplItem& item, ReplyLine* replies) {
    if (item.tilde) {
        Tilde(item.text, replies);
        return;
    }
    queue_.push_back({item.text, replies});
    Work();
}

void SimulatedPrinter::Heard(qint64 bytes) {
    bytesIn_ += bytes;
    heardSinceAnswer_ = true;
}

// A silent printer counts nothing either: the flag from Heard stays set, and the first answer
// after the fault counts as one round trip. Sizes are counted when the answer is handed over,
// before its delay has passed.
void SimulatedPrinter::Answer(ReplyLine* replies, const std::string& frame) {
    if (silent_ || !replies) return;
    // A round trip: what the host sent, then an answer. Answers in a row to
    // one sending are one round trip.
    if (heardSinceAnswer_) ++roundTrips_;
    heardSinceAnswer_ = false;
    bytesOut_ += static_cast<qint64>(frame.size());
    QByteArray bytes = QByteArray::fromStdString(frame);
    if (twice_) bytes += bytes;
    replies->Send(bytes, delayMs_);
}

// A label being printed has left the queue and shows up as labels remaining instead. That number
// does not count down: five copies are reported as 5 until the timer ends, then as 0.
comapi_wire::HostStatus SimulatedPrinter::Status() const {
    comapi_wire::HostStatus status;
    status.paperOut = paperOut_;
    status.paused = paused_;
    status.headUp = headUp_;
    status.ribbonOut = ribbonOut_;
    status.formatsInBuffer = static_cast<int>(queue_.size());
    status.labelsRemaining = labelsInHand_;
    return status;
}

// The text must hold at least the tilde and two letters, or substr(3) would throw; ZplReader hands
// out nothing shorter. Codes not listed here are ignored.
void SimulatedPrinter::Tilde(const std::string& command, ReplyLine* replies) {
    const std::string code = command.substr(1, 2);
    const std::string parameters = command.substr(3);
    if (code == "HS") {
        // The status lines are framed one by one but sent as a single answer, so they share one
        // delay and "twice" repeats the whole set.
        std::string frames;
        for (const std::string& line : comapi_wire::HostStatusLines(Status()))
            frames += Framed(garbage_ ? std::string("garbled,") + line.substr(0, line.size() / 2) : line);
        Answer(replies, frames);
    } else if (code == "HQ" && parameters == "OD") {
        // Whole inches, rounded down: 1218 dots read as 6, 1217 as 5.
        const std::string inches = std::to_string(odometerDots_ / kDotsPerInch);
        Answer(replies, Framed("\r\nPRINT METERS\r\n   TOTAL NONRESETTABLE:  " + inches +
                               " \"\r\n   USER RESETTABLE CNTR1:  " + inches +
                               " \"\r\n   USER RESETTABLE CNTR2:  " + inches + " \"\r\n"));
    } else if (code == "SD") {
        // A value outside 0 to 30, or one that is no number, leaves the darkness as it was.
        if (const auto value = comapi_wire::ParseInt32(parameters); value && *value >= 0 && *value <= 30)
            darkness_ = *value;
    } else if (code == "TA") {
        if (const auto value = comapi_wire::ParseInt32(parameters)) tearOff_ = *value;
    } else if (code == "JS") {
        backfeed_ = parameters;
    } else if (code == "JC") {
        ++calibrations_;
    } else if (code == "JR") {
        Restart();
    }
}

// While the printing timer runs, nothing behind the label moves, not even a format that only asks
// for a directory. The front is removed after Carry, which works on a reference to it; when Carry
// returns false, it stays and is tried again from its beginning.
void SimulatedPrinter::Work() {
    while (!queue_.empty() && !printing_.isActive()) {
        if (!Carry(queue_.front())) return;  // waits until the fault is cleared
        queue_.pop_front();
    }
}

// The other faults touch connections and answers only, so labels still come out under them.
bool SimulatedPrinter::CanPrint() const { return !paperOut_ && !ribbonOut_ && !headUp_ && !paused_; }

bool SimulatedPrinter::Carry(const Queued& format) {
    // Goes over the commands twice: first to learn whether the format prints, then to carry them
    // out. When ^XF or ^PQ comes more than once, the last one counts.
    const std::vector<std::string> commands = Commands(format.text);
    std::string recalled;
    int copies = 1;
    bool fields = false;
    for (const std::string& command : commands) {
        const std::string code = Code(command);
        if (code == "XF") recalled = Parameters(command);
        else if (code == "PQ") copies = std::max(1, comapi_wire::ParseInt32(Parameters(command)).value_or(1));
        else if (code == "FD") fields = true;
    }
    // A format prints if it recalls a stored one or has field data of its own. A ^DF anywhere in
    // it makes it a download, whose fields are kept and not printed.
    const bool prints = !recalled.empty() || fields;
    const bool stores = std::any_of(commands.begin(), commands.end(),
                                    [](const std::string& c) { return Code(c) == "DF"; });
    // This must come before the second pass: the format will be carried out again from the start,
    // and its settings, answers and counts would otherwise happen twice. Formats that do not print
    // go through in spite of the fault.
    if (prints && !stores && !CanPrint()) return false;
    for (const std::string& command : commands) {
        const std::string code = Code(command);
        const std::string parameters = Parameters(command);
        if (code == "DF") {
            // The whole text is kept, ^XA, ^DF and ^XZ included, and replaces an earlier format of
            // the same name. ^HW reports the size of this text, ^HF sends it back as it is, and
            // Print puts it in front of the label.
            formats_[parameters] = format.text;
            ++downloads_;
        } else if (code == "HW") {
            std::vector<comapi_wire::DirectoryEntry> entries;
            for (const auto& [name, text] : formats_)
                if (Matches(parameters, name)) entries.push_back({name, static_cast<long long>(text.size())});
            Answer(format.replies, Framed(comapi_wire::DirectoryAnswer(entries)));
        } else if (code == "HF") {
            // An unknown name still gets an answer, an empty frame, so the host does not wait in
            // vain.
            const auto found = formats_.find(parameters);
            Answer(format.replies, Framed(found == formats_.end() ? std::string() : found->second));
        } else if (code == "ID") {
            for (auto it = formats_.begin(); it != formats_.end();)
                it = Matches(parameters, it->first) ? formats_.erase(it) : std::next(it);
        } else if (code == "PR") {
            speeds_ = parameters;
        } else if (code == "SC") {
            // The rate is the part before the first comma, or everything if there is none:
            // "19200,8,N" gives 19200. One that does not parse gives 0, which means no change and
            // also cancels an earlier one. Restart puts it into use.
            pendingBaud_ = comapi_wire::ParseInt32(parameters.substr(0, parameters.find(','))).value_or(0);
        } else if (code == "NS") {
            // value() gives an empty string for a part that is missing, so a short list is fine,
            // and an empty part leaves its setting alone. The part before the first comma is not
            // used.
            const QStringList fields = QString::fromStdString(parameters).split(QLatin1Char(','));
            if (!fields.value(1).isEmpty()) {
                // Only loopback: the simulator must never appear on a real network.
                const QHostAddress address(fields[1]);
                if (address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback())
                    pendingAddress_ = address;
            }
            // Mask and gateway are only kept to be reported and change at once; the address waits
            // for Restart.
            if (!fields.value(2).isEmpty()) subnetMask_ = fields[2].toStdString();
            if (!fields.value(3).isEmpty()) gateway_ = fields[3].toStdString();
        } else if (code == "JU" && parameters == "S") {
            ++saves_;
        }
    }
    if (!prints || stores) return true;
    std::string stored;
    if (!recalled.empty()) {
        const auto found = formats_.find(recalled);
        if (found == formats_.end()) return true;  // nothing to print from
        stored = found->second;
    }
    // The print's time runs from the moment the label is taken: writing its
    // files is the simulator's own work, and the printer's rate is the delay's.
    if (copies > 0 && printDelayMs_ > 0) {
        // Three copies at 200 ms keep the printer busy for 600 ms. Without a print delay the timer
        // never starts, and Work goes on to the next format at once.
        labelsInHand_ = copies;
        printing_.start(printDelayMs_ * copies);
    }
    // The files are there as soon as the label is taken, not when the printing time is over.
    Print(format.text, stored, copies);
    return true;
}

// Each copy is written out as the ZPL that draws it on its own: the stored
// format (when the label recalls one) followed by the label's own format.
int SimulatedPrinter::Print(const std::string& label, const std::string& stored, int copies) {
    std::string text = stored.empty() ? label : stored + "\n" + label;
    text += "\n";
    // For a recalled format its own ^LL sets the length, and one in the label is not looked at.
    const int dots = LabelDots(stored.empty() ? label : stored);
    for (int copy = 0; copy < copies; ++copy) {
        ++labelsPrinted_;
        odometerDots_ += dots;
        // The number runs on over all labels since the program started, copies included, so no
        // copy overwrites another: three copies after label 6 become 0007, 0008 and 0009.
        const QString path = QDir(options_.outputFolder)
                                 .filePath(QStringLiteral("%1-%2.zpl")
                                               .arg(options_.name)
                                               .arg(labelsPrinted_, 4, 10, QLatin1Char('0')));
        QFile file(path);
        // A file that cannot be written is reported, but the copy still counts for labels and
        // odometer.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
            std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(options_.name), qPrintable(path));
    }
    return copies;
}

// Saved settings take effect: the serial rate of ^SC and the address of
// ^NS. The connection that asked stays up.
void SimulatedPrinter::Restart() {
    // A rate of 0 means there is no serial line, and ^SC must not change that.
    if (options_.baud != 0 && pendingBaud_ != 0) options_.baud = pendingBaud_;
    pendingBaud_ = 0;
    if (pendingAddress_ && *pendingAddress_ != server_.serverAddress()) {
        // Read before close(), after which the server no longer knows its address. Closing stops
        // the listening but leaves accepted sockets open, which is why the asking connection
        // survives.
        const QHostAddress old = server_.serverAddress();
        server_.close();
        if (!server_.listen(*pendingAddress_, options_.port)) {
            std::fprintf(stderr, "%s: cannot move to %s, staying at %s\n",
                         qPrintable(options_.name), qPrintable(pendingAddress_->toString()),
                         qPrintable(old.toString()));
            // Back to the old address with the same port, so that hosts can still reach the
            // printer.
            server_.listen(old, options_.port);
        }
    }
    pendingAddress_.reset();
}

// Replies start with "ok" or "error". An empty list is harmless, since value(0) then gives an
// empty string that matches no command.
QString SimulatedPrinter::Control(const QStringList& words) {
    const QString what = words.value(0);
    if (what == QLatin1String("fault") && words.size() == 3) {
        const bool on = words[2] == QLatin1String("on");
        if (!on && words[2] != QLatin1String("off")) return QStringLiteral("error on or off");
        const QString fault = words[1];
        if (fault == QLatin1String("paper")) paperOut_ = on;
        else if (fault == QLatin1String("ribbon")) ribbonOut_ = on;
        else if (fault == QLatin1String("head")) headUp_ = on;
        else if (fault == QLatin1String("pause")) paused_ = on;
        else if (fault == QLatin1String("silent")) silent_ = on;
        else if (fault == QLatin1String("twice")) twice_ = on;
        else if (fault == QLatin1String("garbage")) garbage_ = on;
        else if (fault == QLatin1String("drop")) {
            drop_ = on;
            // keys() returns a copy, which matters here: each abort removes its socket from
            // clients_ through the disconnected handler. New connections are still accepted and
            // are cut at their first complete item.
            if (on)
                for (QTcpSocket* socket : clients_.keys()) socket->abort();
        } else {
            return QStringLiteral("error unknown fault ") + fault;
        }
        // A label that waited for the fault to clear comes out now.
        Work();
        return QStringLiteral("ok");
    }
    if (what == QLatin1String("forget") && words.size() == 1) {
        // As after a power cycle: stored formats and waiting labels are gone.
        formats_.clear();
        // Settings, counters and a label already in print stay as they are.
        queue_.clear();
        return QStringLiteral("ok");
    }
    // "slow <ms>", "printdelay <ms>" and "throttle <bytes a second>": a whole number, 0 or more.
    const auto setAmount = [&words](int& into, const char* unit) {
        // On an error the old amount stays in force.
        bool ok = false;
        const int value = words[1].toInt(&ok);
        if (!ok || value < 0) return QStringLiteral("error ") + QLatin1String(unit);
        into = value;
        return QStringLiteral("ok");
    };
    // Applies to answers given from now on; those already queued keep their due times.
    if (what == QLatin1String("slow") && words.size() == 2) return setAmount(delayMs_, "milliseconds");
    // Read when a label is taken, so the one now printing keeps its time.
    if (what == QLatin1String("printdelay") && words.size() == 2) return setAmount(printDelayMs_, "milliseconds");
    // Affects the serial line alone; 0 goes back to the rate that follows from the baud rate.
    if (what == QLatin1String("throttle") && words.size() == 2) return setAmount(throttle_, "bytes per second");
    if (what != QLatin1String("get") || words.size() < 2) return QStringLiteral("error unknown command");
    const QString item = words[1];
    const auto text = [](const std::string& value) { return QStringLiteral("ok ") + QString::fromStdString(value); };
    if (item == QLatin1String("darkness")) return QStringLiteral("ok %1").arg(darkness_);
    if (item == QLatin1String("speed")) return text(speeds_);
    if (item == QLatin1String("tearoff")) return QStringLiteral("ok %1").arg(tearOff_);
    if (item == QLatin1String("backfeed")) return text(backfeed_);
    if (item == QLatin1String("calibrations")) return QStringLiteral("ok %1").arg(calibrations_);
    if (item == QLatin1String("saves")) return QStringLiteral("ok %1").arg(saves_);
    if (item == QLatin1String("network")) return text(subnetMask_ + " " + gateway_);
    if (item == QLatin1String("odometer")) return QStringLiteral("ok %1").arg(odometerDots_ / kDotsPerInch);
    if (item == QLatin1String("baud")) return QStringLiteral("ok %1").arg(options_.baud);
    if (item == QLatin1String("labels")) return QStringLiteral("ok %1").arg(labelsPrinted_);
    if (item == QLatin1String("downloads")) return QStringLiteral("ok %1").arg(downloads_);
    if (item == QLatin1String("traffic"))
        return QStringLiteral("ok %1 %2 %3").arg(bytesIn_).arg(bytesOut_).arg(roundTrips_);
    if (item == QLatin1String("address"))
        return QStringLiteral("ok %1:%2").arg(server_.serverAddress().toString()).arg(options_.port);
    if (item == QLatin1String("formats")) {
        QStringList names;
        for (const auto& [name, body] : formats_) names << QString::fromStdString(name);
        // With nothing stored, trimming leaves a plain "ok" without the trailing space. The names
        // come sorted, as the map keeps them.
        return (QStringLiteral("ok ") + names.join(QLatin1Char(' '))).trimmed();
    }
    return QStringLiteral("error unknown item");
}
