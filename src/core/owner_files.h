#pragma once

// Makes every file and folder that this process creates from now on its
// owner's alone, whatever umask it was started with: the queue in kevra.mdb
// (and its -wal and -shm files, which SQLite gives the database's mode), the
// backup and the compacted copy hold label texts with user and workstation
// names, kevra.mda holds password hashes, and the logs and settings hold all
// of these. Called first thing in main(), before any thread runs.
void KeepNewFilesToOwner();
