#pragma once
#include <QByteArray>
#include <QString>

#include <csignal>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

// Another program holding a database: a child process that opens the file and
// starts a transaction of the given kind ("IMMEDIATE" takes the RESERVED
// lock, "EXCLUSIVE" the exclusive one) and keeps it until the holder is
// destroyed. The constructor returns once the lock is held.
class SqliteLockHolder {
public:
    SqliteLockHolder(const QString& path, const char* kind) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        QByteArray file = path.toUtf8();
        QByteArray begin = QByteArray("BEGIN ") + kind;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            sqlite3* db = nullptr;
            char ok = 'n';
            if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, begin.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ok = 'y';
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release_[0], &c, 1);  // returns when the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        pollfd p{ready[0], POLLIN, 0};
        char c = 'n';
        if (poll(&p, 1, 10000) == 1)
            (void)!read(ready[0], &c, 1);
        close(ready[0]);
        held_ = c == 'y';
    }
    ~SqliteLockHolder() { Release(); }

    bool held() const { return held_; }

    void Release() {
        if (pid_ > 0) {
            close(release_[1]);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};
