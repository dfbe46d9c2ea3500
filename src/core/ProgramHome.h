#pragma once

#include <QString>

// The program home holds data/, backup/, photos/ and exports/, and may hold bg/, xlt/ and help/
// files that replace the pictures, templates and help built into the program.
namespace ProgramHome {

void setPath(const QString& dir);
QString path();

QString dataFile();    // data/data.mdb
QString dataDir();
QString backupDir();
QString photosDir();
QString exportsDir();
QString settingsFile(); // hrpay.ini
QString lockFile();

// "bg/bg.jpg" → the home's copy when present, otherwise the built-in resource path.
QString asset(const QString& relativePath);

// Creates backup/ and photos/ (and data/) when missing; false when the home cannot be written.
bool ensureFolders(QString* error);

// Settings kept in hrpay.ini in the program home.
QString databasePassword();
QString initialOperatorPassword();

} // namespace ProgramHome
