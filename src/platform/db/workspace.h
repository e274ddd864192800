#pragma once
#include "platform/db/database.h"

#include <QString>
#include <memory>

namespace db {

// The workgroup file lists the accounts that may open the databases, each as
// a random salt, an iteration count and a PBKDF2-HMAC-SHA-256 hash; never a
// password in the clear.
struct WorkgroupAccount {
    static constexpr int kDefaultIterations = 100000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;
};

// Creates a new workgroup file with one account (installation tools). An
// existing file of that name is replaced.
void CreateWorkgroupFile(const QString& path, const QString& user, const QString& password,
                         int iterations = WorkgroupAccount::kDefaultIterations);

// A session as one workgroup user. Creating it checks the user name and
// password against the workgroup file; a wrong pair throws
// DbErrorNumber::InvalidAccount.
class Workspace {
public:
    static std::unique_ptr<Workspace> Create(const QString& name, const QString& workgroupFile,
                                             const QString& user, const QString& password);

    const QString& name() const { return name_; }
    const QString& userName() const { return user_; }
    bool IsOpen() const { return open_; }
    void Close() { open_ = false; }

    // Opens a database shared (no exclusive lock), read and write.
    std::unique_ptr<Database> OpenDatabase(const QString& path, const OpenOptions& options = {});

private:
    Workspace(QString name, QString user) : name_(std::move(name)), user_(std::move(user)) {}
    QString name_;
    QString user_;
    bool open_ = true;
};

}  // namespace db
