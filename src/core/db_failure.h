#pragma once
#include <QString>

// "<number> <description>" of the failure being handled, for the failure log
// lines and boxes: a Failure, a database error (db::DbError) or any other
// exception. Call it only inside a catch block.
QString CaughtErrorText();
