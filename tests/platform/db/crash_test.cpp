/*
 * Proves durability by killing a writer. A forked child commits updates in an endless loop and
 * sends the loop number through a pipe after each round; the parent reads up to 150, sends
 * SIGKILL, reopens the file and checks that each reported round is there. The setup connection is
 * closed before the fork, because a SQLite connection must not be carried into a child process.
 */
#include "platform/db/database.h"
#include "platform/db/snapshot.h"
#include "platform/db/table_recordset.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace db;

namespace {

// A child process adds and edits jobs and reports each update that returned;
// it is killed without warning. Every reported update must be in the file.
TEST(CrashTest, NoUpdateThatReturnedIsLostWhenTheProcessIsKilled) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kevra.mdb"));
    {
        OpenOptions create;
        create.create = true;
        Database::Open(path, create)->ExecuteScript(QStringLiteral(
            "CREATE TABLE tbJob (Id INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY, PrinterId INTEGER, Job TEXT);"
            "INSERT INTO tbJob VALUES (1, 0, '0');"));
    }
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(reports[0]);
        try {
            auto db = Database::Open(path);
            auto rs = db->OpenTable(QStringLiteral("tbJob"));
            for (int i = 2;; ++i) {
                rs->AddNew();
                rs->SetField(QStringLiteral("Id"), i);
                rs->SetField(QStringLiteral("Job"), QString::number(i));
                rs->Update();
                rs->Seek(QStringLiteral("="), 1);
                rs->Edit();
                rs->SetField(QStringLiteral("PrinterId"), i);
                rs->Update();
                qint32 n = i;
                // Sent only after both updates returned, so a number in the pipe vouches for its
                // whole round. Four bytes are written to a pipe in one piece, so the parent never
                // reads half a number.
                if (write(reports[1], &n, sizeof n) != sizeof n)
                    _exit(2);
            }
        } catch (...) {
            // _exit skips destructors, so the child cannot remove the temporary directory that the
            // parent still needs.
            _exit(1);
        }
    }
    // Without this close the parent would hold a write end itself, and a child that died early
    // would show as a 20 second wait instead of end of file.
    close(reports[1]);
    qint32 last = 0;
    pollfd p{reports[0], POLLIN, 0};
    while (last < 150 && poll(&p, 1, 20000) == 1) {
        qint32 n;
        if (read(reports[0], &n, sizeof n) != sizeof n)
            break;
        last = n;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(reports[0]);
    // False if the child ended by itself through _exit, which means that its database work failed.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(last, 150);

    auto db = Database::Open(path);
    db->CheckIntegrity();
    auto rows = db->OpenSnapshot(QStringLiteral("SELECT count(*) AS n FROM tbJob WHERE Id BETWEEN 2 AND ?1"), {last});
    // Keys start at 2, so 150 reported means 149 rows. The child may have got further before the
    // kill, hence the upper limit in the query and the >= below.
    EXPECT_EQ(rows->Field(QStringLiteral("n")).toInt(), last - 1);
    auto first = db->OpenTable(QStringLiteral("tbJob"));
    first->Seek(QStringLiteral("="), 1);
    EXPECT_GE(first->Field(QStringLiteral("PrinterId")).toInt(), last);
}

}  // namespace
