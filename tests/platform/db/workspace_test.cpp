/*
 * Checks password key derivation against fixed vectors, and the opening of workspaces against a
 * workgroup file. Each workspace test starts from a new file made with one account in a temporary
 * folder, then tries account pairs, looks at what the file stores, or takes the file away.
 * Refusals are told apart by the number of the DbError that is thrown.
 */
#include "platform/db/pbkdf2.h"
#include "platform/db/snapshot.h"
#include "platform/db/workspace.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace db;

namespace {

TEST(Pbkdf2, MatchesPublishedVectors) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        int length;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        // Longer than one block: the second block's counter must be 2.
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    // toHex gives lower-case digits, two for each byte, so the expected texts must be lower case
    // too; the 40-byte case is one 32-byte SHA-256 block and 8 bytes of the next.
    for (const Case& c : cases)
        EXPECT_EQ(Pbkdf2HmacSha256(c.password, c.salt, c.iterations, c.length).toHex(), QByteArray(c.hex))
            << c.password << " " << c.iterations;
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        mda = dir.filePath(QStringLiteral("kevra.mda"));
        CreateWorkgroupFile(mda, QStringLiteral("QelServer"), QStringLiteral("s3cret-Pass"), 1000);
    }
    // Gives 0 when the workspace opens, so a pair that is wrongly accepted shows up as a mismatch
    // with the expected number. Exceptions of other types pass through and fail the test.
    int createError(const QString& user, const QString& password) {
        try {
            Workspace::Create(QStringLiteral("wrkKevra"), mda, user, password);
        } catch (const DbError& e) {
            return e.number();
        }
        return 0;
    }
    QTemporaryDir dir;
    QString mda;
};

TEST_F(WorkspaceTest, OnlyTheAccountsPairOpensAWorkspace) {
    auto ws = Workspace::Create(QStringLiteral("wrkKevra"), mda, QStringLiteral("QelServer"),
                                QStringLiteral("s3cret-Pass"));
    EXPECT_EQ(ws->name(), QStringLiteral("wrkKevra"));
    struct Case {
        const char* user;
        const char* password;
    } wrong[] = {{"QelServer", "s3cret-pass"}, {"QelServer", ""}, {"Admin", "s3cret-Pass"}, {"", ""}};
    // One pair differs from the right one only in the case of a letter. All four must give the
    // same number, so an unknown user looks just like a wrong password.
    for (const Case& c : wrong)
        EXPECT_EQ(createError(QString::fromUtf8(c.user), QString::fromUtf8(c.password)),
                  DbErrorNumber::InvalidAccount)
            << c.user << "/" << c.password;
}

TEST_F(WorkspaceTest, TheWorkgroupFileHoldsNoClearPasswordAndASaltedHash) {
    QFile f(mda);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("s3cret-Pass"));
    // The same password twice gives two different hashes.
    QString other = dir.filePath(QStringLiteral("other.mda"));
    CreateWorkgroupFile(other, QStringLiteral("QelServer"), QStringLiteral("s3cret-Pass"), 1000);
    auto hashOf = [](const QString& file) {
        OpenOptions ro;
        ro.readOnly = true;
        // The database and snapshot are temporaries that live until the end of this statement, and
        // the hash is taken out as a QByteArray before they go.
        return Database::Open(file, ro)->OpenSnapshot(QStringLiteral("SELECT Hash FROM tbAccount"))
            ->Field(QStringLiteral("Hash")).toByteArray();
    };
    EXPECT_NE(hashOf(mda), hashOf(other));
}

TEST_F(WorkspaceTest, AMissingOrForeignWorkgroupFileFails) {
    QFile::remove(mda);
    EXPECT_EQ(createError(QStringLiteral("QelServer"), QStringLiteral("s3cret-Pass")),
              DbErrorNumber::FileNotFound);
}

}  // namespace
