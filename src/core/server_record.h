#pragma once
#include <QString>

class Database;

// The one record of tbServer (the first in key order). Each operation opens
// and closes a recordset of its own on dbMain, logs its own failure
// ("<name> failed. Error: <number> <description>") and returns normally.

// The port to listen on; 20001 when Port is null or empty; 0 after a failure.
qint32 SrvGetServerPort(Database& database);
// gbAutoStartService and gbStartMinimized: 1 when the field is above 0.
void SrvInitServerSettings(Database& database);
// The settings dialog's two start options (0 or 1), stored and set in the globals.
void SrvMainSaveSettings(Database& database, qint32 autoStartService, qint32 startMinimized);
// The listener's local address and port, and the computer name.
void SrvMainSaveTCPSettings(Database& database, const QString& localAddress, qint32 localPort);
