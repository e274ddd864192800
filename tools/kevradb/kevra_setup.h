#pragma once
#include "platform/db/workspace.h"

#include <QString>

class Registry;

// Building a program folder's database files and credentials: used by the
// kevradb tool, the demo command and test fixtures.
namespace kevrasetup {

struct InstallOptions {
    QString programFolder;
    QString settingsRoot;  // a folder for the settings files; empty: the real settings
    QString user = QStringLiteral("QelServer");
    QString password;      // empty: a random one, known only scrambled in the settings
    int iterations = db::WorkgroupAccount::kDefaultIterations;
    bool demo = true;      // the demo rows and layout files
    bool replace = false;  // replace an existing kevra.mdb
};

// Creates kevra.mdb (schema, and the demo when asked), kevra.mda with one
// account, the demo's layout files, and writes the scrambled user name and
// password with a new decoding key into the settings. Refuses to replace an
// existing kevra.mdb unless told to. Throws db::DbError or Failure.
void Install(const InstallOptions& options);

// A new database file with the schema and, when asked, the demo rows.
void CreateDatabase(const QString& path, bool demo);
// The layout files of the demo templates (and the test label 0.lbl).
void WriteDemoLayouts(const QString& programFolder);
// Scrambles user and password with a new key and stores all three in a
// settings file readable by its owner only. Throws Failure when they cannot
// be stored.
void WriteCredentials(Registry& registry, const QString& user, const QString& password);

// Four letters and three digits.
QString NewDecodingKey();
QString NewPassword();

}  // namespace kevrasetup
