#pragma once
#include <QString>
#include <exception>
#include <string>

// The one typed failure of the program: a number and a description, as the
// failure log lines write them ("<op> failed. Error: <number> <description>").
// Lower layers (database, vendor library loader, string routines) raise it or
// their own failure, which the caller turns into one of these.
class Failure : public std::exception {
public:
    Failure(qint32 number, QString description)
        : number_(number), description_(std::move(description)),
          what_(description_.toStdString()) {}
    qint32 number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    // "<number> <description>": the error text e of the failure lines.
    QString text() const { return QString::number(number_) + QLatin1Char(' ') + description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    qint32 number_;
    QString description_;
    std::string what_;
};

// Error numbers of our own, in the ranges the original run-time used.
namespace ErrorNumber {
constexpr qint32 Overflow = 6;            // a 16-bit position or count overflowed
constexpr qint32 TypeMismatch = 13;       // a text that should be a number is not
constexpr qint32 ObjectRequired = 424;    // an object that is not there was used
constexpr qint32 CantCreateObject = 429;  // a component or library could not be loaded
}  // namespace ErrorNumber
