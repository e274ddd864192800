#pragma once
#include <QString>
#include <QStringList>

// What the vendor library can never print, known before a job is queued: a
// job refused at the request never waits in its printer's queue only to be
// set aside there. The limits are those of our build of the library
// (docs/printer-protocol.md); a job within them may still fail for a reason
// of the printer's own.

// The label's variables of a job text as the component sends them: fields 9
// onwards, the request's line end dropped from the last one.
QStringList LabelVariables(const QString& jobText);

// Whether the library takes these variables for one label: no more fields
// than it holds, and their text, escaped as it goes to the printer, within
// its bound.
bool LibraryTakesVariables(const QStringList& variables);

// Whether the file at path can be a layout the library sends: a regular file
// of at most the library's size that holds one ZPL format. A file that cannot
// be read now is none either.
bool LibraryTakesLayout(const QString& path);
