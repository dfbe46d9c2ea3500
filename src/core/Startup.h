#pragma once

#include <QApplication>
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

// The application object: an error of the database or of a file that no handler caught still
// reaches the operator as a message instead of ending the program.
class HrApplication final : public QApplication {
public:
    HrApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
