#pragma once
#include <QByteArray>
#include <QString>

// Text on the wire, in log files, in registry values and towards the vendor
// library is Windows-1252. The five bytes that the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// value, so that every byte survives a round trip; a character that
// Windows-1252 cannot hold becomes "?".
QString FromCp1252(const QByteArray& bytes);
QByteArray ToCp1252(const QString& text);
