#pragma once
#include "platform/db/database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A new database file in a temporary folder, made with the tables a test
// names, and opened as a table layer user would open it.
class TempDatabaseTest : public ::testing::Test {
protected:
    void CreateDatabase(const QString& schema) {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("t.mdb"));
        db::OpenOptions create;
        create.create = true;
        db = db::Database::Open(path, create);
        db->ExecuteScript(schema);
    }

    static inline const QString kJobTable = QStringLiteral(
        "CREATE TABLE tbJob (Id INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY, PrinterId INTEGER, Job TEXT);");

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;
};
