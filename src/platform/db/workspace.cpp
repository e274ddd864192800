/*
 * Creates the account file and checks a user's password against it. Both sides derive a hash from
 * the UTF-8 password, the stored salt and the stored iteration count, so a change to the
 * derivation must be made in both or existing accounts stop matching. A Workspace is handed out
 * only when the hashes agree, and its open flag then governs OpenDatabase.
 */
#include "platform/db/workspace.h"

#include "platform/db/pbkdf2.h"
#include "platform/db/snapshot.h"

#include <QFile>
#include <QRandomGenerator>

namespace db {

namespace {
const QString kSchema = QStringLiteral(
    "CREATE TABLE tbAccount (Name TEXT NOT NULL PRIMARY KEY, Salt BLOB NOT NULL, "
    "Iterations INTEGER NOT NULL, Hash BLOB NOT NULL);");

// An unknown name, an unusable entry and a wrong password all give this one error, so the caller
// cannot tell them apart.
DbError InvalidAccount() {
    return DbError(DbErrorNumber::InvalidAccount,
                   QStringLiteral("Not a valid account name or password."));
}
}  // namespace

void CreateWorkgroupFile(const QString& path, const QString& user, const QString& password,
                         int iterations) {
    // The schema script creates its table unconditionally and would fail on a file that already
    // has it.
    QFile::remove(path);
    OpenOptions options;
    options.create = true;
    auto file = Database::Open(path, options);
    file->ExecuteScript(kSchema);
    QByteArray salt(WorkgroupAccount::kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    QByteArray hash = Pbkdf2HmacSha256(password.toUtf8(), salt, iterations, WorkgroupAccount::kHashBytes);
    file->Execute(QStringLiteral("INSERT INTO tbAccount (Name, Salt, Iterations, Hash) VALUES (?1, ?2, ?3, ?4)"),
                  {user, salt, iterations, hash});
}

std::unique_ptr<Workspace> Workspace::Create(const QString& name, const QString& workgroupFile,
                                             const QString& user, const QString& password) {
    OpenOptions options;
    options.readOnly = true;
    auto file = Database::Open(workgroupFile, options);
    auto account = file->OpenSnapshot(
        QStringLiteral("SELECT Salt, Iterations, Hash FROM tbAccount WHERE Name = ?1"), {user});
    // An unknown user costs as much time as a wrong password of a known one.
    QByteArray salt(WorkgroupAccount::kSaltBytes, '\0');
    // On an empty table max() gives null, which reads as 0; qMax below raises it to 1.
    int iterations = file->OpenSnapshot(QStringLiteral("SELECT max(Iterations) AS n FROM tbAccount"))
                         ->Field(QStringLiteral("n")).toInt();
    QByteArray stored;
    bool known = account->RecordCount() == 1;
    if (known) {
        salt = account->Field(QStringLiteral("Salt")).toByteArray();
        iterations = account->Field(QStringLiteral("Iterations")).toInt();
        stored = account->Field(QStringLiteral("Hash")).toByteArray();
        if (iterations < 1 || stored.isEmpty())
            throw InvalidAccount();
    }
    QByteArray hash = Pbkdf2HmacSha256(password.toUtf8(), salt, qMax(iterations, 1),
                                       WorkgroupAccount::kHashBytes);
    // The hash is computed before known is tested; testing it earlier would let unknown names
    // return sooner.
    if (!known || !ConstantTimeEquals(hash, stored))
        throw InvalidAccount();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Workspace>(new Workspace(name, user));
}

std::unique_ptr<Database> Workspace::OpenDatabase(const QString& path, const OpenOptions& options) {
    // Closing the workspace only stops further opens; databases already handed out belong to their
    // callers.
    if (!open_)
        throw DbError(DbErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return Database::Open(path, options);
}

}  // namespace db
