#pragma once

#include <QString>

// How long a login waits before it answers, so passwords cannot be tried quickly one after another:
// the first three tries answer at once, then each wrong password in a row doubles the wait (one
// second, two, four, ... up to a minute). A correct password starts again.
//
// The count is kept per operator name in the program home that holds the database (hrpay.logins,
// readable by its owner only), so the login window and the headless commands, in one process or in many, count
// together. An attempt is counted as wrong when it begins and forgiven when it succeeds: tries
// made side by side each wait their turn.
namespace LoginThrottle {

// The wait before the answer after `failures` wrong passwords in a row.
int delayForFailures(int failures);

// Counts an attempt for `name` and returns how long to wait before checking its password.
int beginAttempt(const QString& name);
// The password was right: the count for `name` starts again.
void recordSuccess(const QString& name);
// Wrong passwords in a row for `name`, as the home keeps them.
int failures(const QString& name);

} // namespace LoginThrottle
