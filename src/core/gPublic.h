#pragma once

#include <QString>

// Values the screens hand to each other. Keys are 64-bit: a company passes the 16-bit range of
// payment keys within a few years.
inline QString gCzy;          // login name of the operator who logged in
inline QString gCompanyName;  // company name read at login, or "公司信息未知"
inline qint64 gZgid = 0;      // employee the record editor opens; 0 when none
inline int gEditExisting = 0; // 1: the editor opens gZgid; 0: it starts a new employee
inline qint64 gFfid = 0;      // payment the payment screen opens; 0: enter new payments

QString AppTitle();
QString AppVersion();
