#pragma once
#include <QString>

// "<number> <description>" of the failure being handled, for the failure log
// lines and boxes: a Failure, a database error (db::DbError) or any other
// exception. Call it only inside a catch block.
QString CaughtErrorText();
// The description alone, for the log lines that carry no number.
QString CaughtErrorDescription();
