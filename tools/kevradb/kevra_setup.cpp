#include "kevradb/kevra_setup.h"

#include "core/db_credentials.h"
#include "core/error.h"
#include "core/xlink_cipher.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "layouts_text.h"
#include "schema_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace kevrasetup {

namespace {

// The type refers to the ids that CreateDatabase puts into tbTemplateType. The name is held as
// UTF-8 bytes and has to be read with fromUtf8.
struct DemoTemplate {
    int id;
    int type;
    const char* name;
};
// Each id is also a file name: template 3 has its layout in 3.lbl.
const DemoTemplate kTemplates[] = {
    {1, 1, "Adressetikett"}, {2, 1, "Produktetikett"}, {3, 2, "Pallsedel"}};


}  // namespace

// bounded(26) gives 0 to 25, so the letters run from A to Z; the digits work the same way with
// bounded(10).
QString NewDecodingKey() {
    auto* rng = QRandomGenerator::system();
    QString key;
    for (int i = 0; i < 4; ++i)
        key.append(QChar(u'A' + rng->bounded(26)));
    for (int i = 0; i < 3; ++i)
        key.append(QChar(u'0' + rng->bounded(10)));
    return key;
}

// I, O, l, 0 and 1 are left out of the alphabet because they are easily confused when read. 59
// characters remain.
QString NewPassword() {
    static const char alphabet[] =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_";
    auto* rng = QRandomGenerator::system();
    QString password;
    // sizeof counts the closing zero byte too, 60 in all; less one, the index stays within 0 to
    // 58.
    for (int i = 0; i < 24; ++i)
        password.append(QLatin1Char(alphabet[rng->bounded(int(sizeof alphabet) - 1)]));
    return password;
}

// Without the demo the work ends after the schema, and the tables stay as the script leaves them.
void CreateDatabase(const QString& path, bool demo) {
    db::OpenOptions create;
    create.create = true;
    auto database = db::Database::Open(path, create);
    database->ExecuteScript(QString::fromUtf8(kKevraSchemaSql));
    if (!demo)
        return;
    // One transaction: one wait for the disk instead of one per row.
    database->Execute(QStringLiteral("BEGIN IMMEDIATE"));
    // 20001 is also the default port of kevra_print, so the demo works without a --port option.
    database->Execute(QStringLiteral(
        "INSERT INTO tbServer (Id, Port, AutoStartService, StartMinimized) VALUES (1, 20001, 0, 0)"));
    for (int id = 1; id <= 9; ++id)
        database->Execute(QStringLiteral("INSERT INTO tbPrinterType (Id, Name) VALUES (?1, ?2)"),
                          {id, QStringLiteral("Etikettskrivare typ %1").arg(id)});
    // The template rows that follow refer to these two ids.
    database->Execute(QStringLiteral("INSERT INTO tbTemplateType (Id, Name) VALUES (1, 'Etikett'), (2, 'Pall')"));
    for (const DemoTemplate& t : kTemplates)
        database->Execute(QStringLiteral("INSERT INTO tbTemplate (Id, TemplateTypeId, Name) VALUES (?1, ?2, ?3)"),
                          {t.id, t.type, QString::fromUtf8(t.name)});
    database->Execute(QStringLiteral("COMMIT"));
}

void WriteDemoLayouts(const QString& programFolder) {
    // The test label, then one ZPL format per demo template (its Id is the
    // file's number); the fields are the job's variables in order, ^FN1 the
    // request's ninth field.
    QDir folder(programFolder);
    for (int id = 0; id < int(std::size(kLayoutTexts)); ++id) {
        QFile f(folder.filePath(QString::number(id) + QStringLiteral(".lbl")));
        const QByteArray text(kLayoutTexts[id]);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            throw Failure(75, QStringLiteral("Path/File access error: ") + f.fileName());
    }
}

void WriteCredentials(Registry& registry, const QString& user, const QString& password) {
    // With the decoding key beside them, the scrambled values are as good as
    // clear text to anyone who can read the file: it is made private before
    // anything secret goes into it.
    const QString file = registry.ScopeFile(kRegDbKey.root);
    if (!registry.RestrictToOwner(kRegDbKey.root))
        throw Failure(75, QStringLiteral("Path/File access error: ") + file);
    const QString key = NewDecodingKey();
    auto put = [&](const SettingsValue& v, const QString& text) {
        if (!registry.RegWriteValue(v.root, v.key, v.name, REG_SZ, text))
            throw Failure(75, QStringLiteral("Path/File access error: ") + file);
    };
    // The two values after the key are scrambled with it, so the three belong together. Storing a
    // new key alone would make the other two unreadable.
    put(kRegDbKey, key);
    put(kRegDbUser, XLinkScramble(user, key));
    put(kRegDbPassword, XLinkScramble(password, key));
}

void Install(const InstallOptions& options) {
    QDir folder(options.programFolder);
    if (!folder.exists() && !QDir().mkpath(options.programFolder))
        throw Failure(76, QStringLiteral("Path not found: ") + options.programFolder);
    const QString mdb = folder.filePath(QStringLiteral("kevra.mdb"));
    const QString mda = folder.filePath(QStringLiteral("kevra.mda"));
    // This check comes before the settings are touched, so a refused run leaves the credentials of
    // the existing database as they were.
    if (QFileInfo::exists(mdb) && !options.replace)
        throw Failure(58, QStringLiteral("File already exists: ") + mdb);
    // The settings first: when they cannot be written nothing else is made,
    // and the same command can be run again once the folder is writable.
    const QString password = options.password.isEmpty() ? NewPassword() : options.password;
    Registry registry(options.settingsRoot);
    WriteCredentials(registry, options.user, password);
    // The old file goes away first, so that the schema script runs on a new database and not on
    // tables that are already there.
    if (QFileInfo::exists(mdb) && !QFile::remove(mdb))
        throw Failure(75, QStringLiteral("Path/File access error: ") + mdb);
    CreateDatabase(mdb, options.demo);
    // This must be the password stored above, which may be a random one, and not options.password,
    // which may be empty.
    db::CreateWorkgroupFile(mda, options.user, password, options.iterations);
    if (options.demo)
        WriteDemoLayouts(options.programFolder);
}

}  // namespace kevrasetup
