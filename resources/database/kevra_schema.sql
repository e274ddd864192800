-- The server's database, kevra.mdb. Every table has Id as its primary key,
-- named PrimaryKey; the server opens tbPrinter and tbJob on it.

-- The one server record: where the listener runs and the start options.
CREATE TABLE tbServer (
    Id               INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY,
    Port             INTEGER,           -- null or empty: 20001
    IP               TEXT,
    HostName         TEXT,
    AutoStartService INTEGER DEFAULT 0,
    StartMinimized   INTEGER DEFAULT 0
);

CREATE TABLE tbPrinterType (
    Id   INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY,
    Name TEXT
);

-- One row per printer; Id is also its slot number, 1 to 5.
CREATE TABLE tbPrinter (
    Id                INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY,
    Name              TEXT(25) NOT NULL DEFAULT '',
    PrinterTypeId     INTEGER NOT NULL,
    ConnectionUsed    INTEGER NOT NULL,  -- 1: Connection1 (serial), 2: Connection2 (network)
    Connection1       TEXT(255),         -- "COMn:#<baud rate>"
    Connection2       TEXT(255),         -- "<address>#<port>"
    Connection3       TEXT(255),
    Connection4       TEXT(255),
    NetConnectOnly    INTEGER NOT NULL DEFAULT 0,
    Strobe            INTEGER NOT NULL DEFAULT 4,
    Speed             INTEGER NOT NULL DEFAULT 2,
    Passive           INTEGER NOT NULL DEFAULT 0,
    CutterInstalled   INTEGER NOT NULL DEFAULT 0,
    DispensingFeed    INTEGER NOT NULL DEFAULT 60,
    ReverseFeed       INTEGER NOT NULL DEFAULT 0,
    CurrentTemplateId INTEGER NOT NULL DEFAULT 0
);

-- The queue: one row per print job, the request text as received.
CREATE TABLE tbJob (
    Id        INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY,
    PrinterId INTEGER,
    Job       TEXT
);

CREATE TABLE tbTemplateType (
    Id   INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY,
    Name TEXT
);

-- Label templates; the layout of template n is the file "<n>.lbl".
CREATE TABLE tbTemplate (
    Id             INTEGER NOT NULL CONSTRAINT PrimaryKey PRIMARY KEY,
    TemplateTypeId INTEGER NOT NULL,
    Name           TEXT
);
