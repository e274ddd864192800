#pragma once
#include <map>
#include <string>

// The library's own settings, read from "comapi32.ini" in the folder the
// library was loaded from (the program folder), so that each installation
// can say which device is COM1 and how long a printer may take to answer.
// A missing file or line keeps the default. Lines are "key = value"; a '#'
// at the start of a line or after a blank starts a comment:
//   COM1 = /dev/ttyUSB0     device of COM<n> (default /dev/ttyS<n-1>)
//   timeout_ms = 3000       bound on every connect and call, to which a call adds
//                           the time its bytes take (100..60000)
//   dialect = zpl           the printer language of every connection;
//   dialect.COM1 = zpl      ... of one serial port, or of one address
//   dialect.10.0.0.9 = zpl  (with or without its "#port"). ZPL II is the
//                           only language this build speaks.
struct LibrarySettings {
    std::map<int, std::string> serialDevices;
    int timeoutMs = 3000;
    std::string dialect = "zpl";
    std::map<std::string, std::string> dialects;  // by lower-case port or address

    std::string SerialDevice(int portNumber) const;
    // The language for a port ("com1") or an address ("10.0.0.9#9100").
    std::string Dialect(const std::string& port, const std::string& address = {}) const;
};

// The settings of the file beside the loaded library, asked for at every
// open: a changed file takes effect at the next open, without a restart.
LibrarySettings LoadLibrarySettings();
// The same from a given file (tests, and LoadLibrarySettings itself).
LibrarySettings ReadLibrarySettings(const std::string& filePath);
