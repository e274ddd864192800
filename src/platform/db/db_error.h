#pragma once
#include <QString>
#include <exception>
#include <string>

namespace db {

// Every failure of the database layer: a number and a description. Engine
// failures carry SQLite's extended result code and message; the layer's own
// failures use the numbers below, chosen outside SQLite's code space.
class DbError : public std::exception {
public:
    DbError(int number, QString description)
        : number_(number), description_(std::move(description)),
          what_(QString::number(number_).append(QLatin1Char(' ')).append(description_).toStdString()) {}
    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    std::string what_;
};

namespace DbErrorNumber {
constexpr int UpdateWithoutEdit = 3020;    // a field set or update outside AddNew/Edit
constexpr int NoCurrentRecord = 3021;      // EOF/BOF, or no record after a failed seek
constexpr int FileNotFound = 3024;         // the database or workgroup file is missing
constexpr int InvalidAccount = 3029;       // user name and password do not match an account
constexpr int BadCriteria = 3077;          // a find criterion that is not "<field> = <number>"
constexpr int TableNotFound = 3078;        // no such table
constexpr int RecordDeleted = 3167;        // the bookmarked or current record is gone
constexpr int ItemNotFound = 3265;         // no field of that name
constexpr int ObjectClosed = 3420;         // the recordset or its database is closed
constexpr int BadComparison = 3251;        // a seek comparison other than "="
constexpr int NotAnIndex = 3800;           // an index name the table does not have
}  // namespace DbErrorNumber

}  // namespace db
