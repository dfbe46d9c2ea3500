#pragma once

#include <QDate>
#include <QString>

namespace conn {
class Connection;
}

// A realistic, deterministic demo company for trying the program out and for benchmarks.
namespace DemoCompany {

struct Options {
    int employees = 60;
    int months = 3;     // payments for this many months, ending with the month of `today`
    QDate today;        // decides the payment months
};

constexpr auto kOperator = "admin";
constexpr auto kPassword = "demo1234";

// Creates the database file (which must not exist) and fills it. Throws conn::DbError.
void create(const QString& file, const QString& databasePassword, const Options& options);
// Makes the program's tables in an empty server database and fills them; refuses a database that
// holds tables (Schema::NotEmpty). Throws conn::DbError.
void createOnServer(conn::Connection& cn, const Options& options);

} // namespace DemoCompany
