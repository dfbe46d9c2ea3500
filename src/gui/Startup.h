#pragma once

#include "core/DataLock.h"

#include <QLockFile>

#include <memory>

class LoginWindow;

// Start-up: refuses a second copy in the same program home, makes the folders, creates the
// database on the very first start and shows the login form.
struct Startup {
    std::unique_ptr<QLockFile> lock; // held while the program runs
    std::unique_ptr<DataLock::Hold> dataLock; // held shared while the program runs
    LoginWindow* login = nullptr;    // shown; deletes itself
    bool started() const { return login != nullptr; }
};

Startup startProgram();

// Makes the program speak Chinese whatever the system's language: Chinese dates, numbers and
// names of days for every widget, and Qt's own texts (standard buttons, file dialogs, context
// menus) from the system's Qt translations; false when those are not installed.
bool installChineseTranslation();
