#pragma once

#include <QLockFile>

#include <memory>

class frmLogin;

// Start-up: refuses a second copy in the same program home, makes the folders, creates the
// database on the very first start and shows the login form.
struct Startup {
    std::unique_ptr<QLockFile> lock; // held while the program runs
    frmLogin* login = nullptr;       // shown; deletes itself
    bool started() const { return login != nullptr; }
};

Startup Main();
