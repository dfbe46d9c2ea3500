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
QString layoutFile();   // layout.ini: where the clerk left dividers and the folders last chosen
QString lockFile();
QString loginFailuresFile(); // hrpay.logins: wrong passwords in a row, per operator name

// "bg/bg.jpg" → the home's copy when present, otherwise the built-in resource path.
QString asset(const QString& relativePath);

// Creates the home (when missing), data/, backup/, photos/ and exports/, readable by their owner
// only whatever the umask. Throws AppError when the home cannot be written.
void ensureFolders();
// Creates one folder (and its parents) readable by its owner only; false when that failed.
bool makePrivateFolder(const QString& dir);

// tmp/: where exports grow before they are put in place; made on demand. Throws AppError when it
// cannot be made.
QString privateTempDir();
// Removes what an interrupted export left in tmp/ (files more than an hour old).
void cleanPrivateTemp();

// Settings kept in hrpay.ini in the program home.
QString databasePassword();
QString initialOperatorPassword();

} // namespace ProgramHome
