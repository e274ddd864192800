#pragma once
// The program installed by cmake --install into a temporary program folder,
// as the end-to-end tests start it.
#include "core/cp1252.h"
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "support/free_port.h"
#include "support/log_entries.h"
#include "support/printer_simulator.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A reply has no end mark of its own: plain OK ends with its TAB, the forms
// with a text end with their four-digit code.
inline bool ReplyComplete(const QByteArray& reply) {
    static const QRegularExpression end(QStringLiteral("(\\t|\\d{4})$"));
    return reply.startsWith("KEVRA\t") && end.match(QString::fromLatin1(reply)).hasMatch();
}

// The program installed by cmake --install into a temporary program folder,
// with the database made by kevradb, settings, a runtime folder of its own
// and logging and silent mode on; started as a process without a display.
class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override {
        program = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("settings/machine")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("settings/user")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ASSERT_EQ(RunTool(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(KEVRA_BUILD_DIR),
                                                    QStringLiteral("--prefix"), program,
                                                    QStringLiteral("--component"), QStringLiteral("program")}),
                  0);
        ASSERT_EQ(RunTool(qEnvironmentVariable("KEVRA_BIN_DIR") + QStringLiteral("/kevradb"),
                          {QStringLiteral("create"), program, QStringLiteral("--iterations"), QStringLiteral("1000")}),
                  0);
        QDir().mkpath(dir.filePath(QStringLiteral("settings/user/Dralo")));
        QFile user(dir.filePath(QStringLiteral("settings/user/Dralo/Kevra.ini")));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        // Silent: no box waits for an operator who is not there.
        user.write("[SOFTWARE]\nDralo\\Kevra\\QelServer\\dwUseLog=dword:00000001\n"
                   "Dralo\\Kevra\\QelServer\\dwSilentMode=dword:00000001\n");
        user.close();
        port = FreePort();
        Sql(QStringLiteral("UPDATE tbServer SET Port = ?1"), {port});
    }
    void TearDown() override {
        for (auto& p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    int RunTool(const QString& tool, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        if (!p.waitForFinished(60000)) return -1;
        if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardError().toStdString();
        return p.exitCode();
    }
    void Sql(const QString& sql, const QVariantList& args = {}) {
        db::Database::Open(QDir(program).filePath(QStringLiteral("kevra.mdb")))->Execute(sql, args);
    }
    QStringList Log() const { return LogEntriesIn(program); }
    QProcess& Launch() {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& p = *processes.back();
        p.setProcessEnvironment(env);
        p.start(QDir(program).filePath(QStringLiteral("QelServer")), {});
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    // Starts the program and waits until it has started up; null (and a
    // failure) when it ended instead.
    QProcess* Start() {
        const auto starts = [this] { return Log().filter(QStringLiteral("QelServer succesfully started")).size(); };
        const qsizetype before = starts();
        QProcess& p = Launch();
        WaitFor([&] { return starts() > before || p.state() == QProcess::NotRunning; }, 30000);
        if (p.state() == QProcess::NotRunning) {
            ADD_FAILURE() << "the program ended: " << Log().join(QLatin1Char('\n')).toStdString();
            return nullptr;
        }
        return &p;
    }
    QByteArray Request(const QString& text) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000)) return {};
        socket.write(ToCp1252(text));
        QByteArray reply;
        WaitFor([&] { reply += socket.readAll(); return ReplyComplete(reply); }, 10000);
        return reply;
    }

    // The job names of tbJob in Id order.
    QStringList QueuedJobs() {
        QStringList names;
        auto rows = db::Database::Open(QDir(program).filePath(QStringLiteral("kevra.mdb")))
                        ->OpenSnapshot(QStringLiteral("SELECT Job FROM tbJob ORDER BY Id"));
        for (; !rows->Eof(); rows->MoveNext())
            names << rows->Field(QStringLiteral("Job")).toString().section(QLatin1Char('\t'), 11, 11);
        return names;
    }
    // Printer 1 of tbPrinter on a simulated network printer.
    void AddNetworkPrinter(quint16 simulatorPort) {
        Sql(QStringLiteral("INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection2) "
                           "VALUES (1, 'Lager', 1, 2, ?1)"),
            {QStringLiteral("127.0.0.1#%1").arg(simulatorPort)});
    }

    QTemporaryDir dir;
    QString program;
    QProcessEnvironment env;
    quint16 port = 0;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// The simulated printer NET, its labels and its label texts in the order printed.
class WithPrinter : public InstalledProgram {
protected:
    void SetUp() override {
        InstalledProgram::SetUp();
        labels = dir.filePath(QStringLiteral("labels"));
        QDir().mkpath(labels);
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("NET")}, labels, &error)) << error.toStdString();
        AddNetworkPrinter(sim.printer(QStringLiteral("NET")).port);
        Sql(QStringLiteral("UPDATE tbServer SET AutoStartService = 1"));
    }
    // Label files are numbered as printed (NET-0001.zpl, ...).
    QStringList LabelTexts() const {
        QStringList texts;
        for (const QString& name : QDir(labels).entryList({QStringLiteral("*.zpl")}, QDir::Files, QDir::Name)) {
            QFile label(QDir(labels).filePath(name));
            if (label.open(QIODevice::ReadOnly)) texts << QString::fromLatin1(label.readAll());
        }
        return texts;
    }
    QByteArray Print(const QString& name) {
        return Request(QStringLiteral("KEVRA\t1.00\tP\t1\t2\t1\tWS1\t0\t\t\tanna\t%1\tvar-%1").arg(name));
    }

    PrinterSimulator sim;
    QString labels;
};

// Runs the event loop for a while.
inline void RunEvents(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A client that sends print requests one after the other, each with a name
// of its own (also its label's variable), pauseMs after the last reply, and
// connects again when the server has gone. It keeps the names answered OK.
class LoadClient {
public:
    LoadClient(quint16 port, const QString& prefix, QSet<QString>& answeredOk, int pauseMs = 0)
        : port_(port), pauseMs_(pauseMs), prefix_(prefix), answeredOk_(answeredOk) {
        QObject::connect(&socket_, &QTcpSocket::connected, [this] { SendNext(); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            reply_ += socket_.readAll();
            if (!ReplyComplete(reply_)) return;
            if (reply_.startsWith("KEVRA\tOK\t")) answeredOk_.insert(current_);
            reply_.clear();
            QTimer::singleShot(pauseMs_, &socket_, [this] { SendNext(); });
        });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { Reconnect(); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] {
            if (socket_.state() != QAbstractSocket::ConnectedState) Reconnect();
        });
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port_);
    }
    void Stop() {
        stopped_ = true;
        socket_.abort();
    }

private:
    void SendNext() {
        if (stopped_ || socket_.state() != QAbstractSocket::ConnectedState) return;
        current_ = prefix_ + QString::number(++sequence_);
        socket_.write(ToCp1252(QStringLiteral("KEVRA\t1.00\tP\t1\t2\t1\tWS\t0\t\t\tanna\t%1\tvar-%1;").arg(current_)));
    }
    void Reconnect() {
        if (stopped_ || reconnecting_) return;
        reconnecting_ = true;
        reply_.clear();
        QTimer::singleShot(200, &socket_, [this] {
            reconnecting_ = false;
            socket_.abort();
            if (!stopped_) socket_.connectToHost(QStringLiteral("127.0.0.1"), port_);
        });
    }

    QTcpSocket socket_;
    quint16 port_;
    int pauseMs_;
    QString prefix_;
    QSet<QString>& answeredOk_;
    QString current_;
    QByteArray reply_;
    int sequence_ = 0;
    bool stopped_ = false;
    bool reconnecting_ = false;
};
