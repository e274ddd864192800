#pragma once
#include "core/core_context.h"
#include "core/database.h"
#include "kevradb/kevra_setup.h"
#include "platform/db/database.h"
#include "support/scripted_ports.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A program folder made by the database tool (demo data, an account with a
// cheap hash), a context that logs into it, a scripted message box, and the
// server's Database object on it.
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    // A fresh program folder and settings; tests that run a table of cases
    // call it for each case.
    void Reset() {
        database.reset();
        ctx.reset();
        boxes.shown.clear();
        boxes.answers.clear();
        folder = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid() && settings->isValid());
        kevrasetup::InstallOptions install;
        install.programFolder = folder->path();
        install.settingsRoot = settings->path();
        install.password = QStringLiteral("test-Pass-1");
        install.iterations = 1000;
        kevrasetup::Install(install);
        {
            auto file = db::Database::Open(Path(QStringLiteral("kevra.mdb")));
            file->Execute(QStringLiteral("BEGIN"));
            for (int id = 1; id <= 3; ++id)
                file->Execute(QStringLiteral("INSERT INTO tbJob (Id, PrinterId, Job) VALUES (?1, 1, ?2)"),
                              {id, QStringLiteral("job %1").arg(id)});
            file->Execute(QStringLiteral(
                "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, Connection1) "
                "VALUES (1, 'Lager', 1, 1, 'COM1:#9600'), (3, 'Kontor', 2, 2, NULL)"));
            file->Execute(QStringLiteral("COMMIT"));
        }
        ctx = std::make_unique<CoreContext>(folder->path(), settings->path());
        ctx->log.gbUseLog = 1;
        ctx->log.threadId = [] { return quint64(7); };
        ctx->log.LogInit(QStringLiteral("QelServer"));
        ctx->g.gsAppTitle = ctx->texts.LangGetString(9003, QString());
        ctx->messageBox = &boxes;
        database = std::make_unique<Database>(*ctx);
        database->maintenanceLockTimeoutMs = 200;
        database->busyTimeoutMs = 1000;
    }

    QString Path(const QString& name) const { return folder->filePath(name); }

    // The log's messages, without the time and thread id in front.
    QStringList LogLines() const {
        QFile f(Path(ctx->log.gsLogFile));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            QString text = QString::fromLatin1(line).trimmed();
            int at = int(text.indexOf(QStringLiteral("] 7 ")));
            if (at >= 0)
                lines.append(text.mid(at + 4));
        }
        return lines;
    }

    // The jobs stored in a file, read through a connection of its own.
    QStringList Jobs(const QString& file = QStringLiteral("kevra.mdb")) const {
        db::OpenOptions ro;
        ro.readOnly = true;
        auto snapshot = db::Database::Open(Path(file), ro)
                            ->OpenSnapshot(QStringLiteral("SELECT Job FROM tbJob ORDER BY Id"));
        QStringList jobs;
        for (; !snapshot->Eof(); snapshot->MoveNext())
            jobs.append(snapshot->Field(QStringLiteral("Job")).toString());
        return jobs;
    }

    // Opens everything as start-up does.
    void OpenAll() {
        ASSERT_TRUE(database->SrvOpenDatabases());
        ASSERT_TRUE(database->SrvPrinterOpenDB());
        ASSERT_TRUE(database->SrvTemplateTypeOpenDB());
        ASSERT_TRUE(database->SrvJobOpenDB());
    }

    // A second program writing to the same database.
    std::unique_ptr<db::Database> OtherProgram() const { return db::Database::Open(Path(QStringLiteral("kevra.mdb"))); }

    QString Text(qint32 id) const { return ctx->texts.LangGetString(id, QString()); }
    QString CheckInstallation() const { return ctx->texts.LangGetString(12029, Text(9003)); }

    const QStringList kJobs{QStringLiteral("job 1"), QStringLiteral("job 2"), QStringLiteral("job 3")};

    std::unique_ptr<QTemporaryDir> folder, settings;
    std::unique_ptr<CoreContext> ctx;
    ScriptedMessageBox boxes;
    std::unique_ptr<Database> database;
};
