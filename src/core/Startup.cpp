/*
 * Runs the start-up steps in order and returns an empty Startup, whose started() is false, at the
 * first step that fails or is cancelled; on success it returns the held lock file and the login
 * form already shown.
 */
#include "Startup.h"

#include "FirstStartDialog.h"
#include "ProgramHome.h"
#include "UiServices.h"
#include "frmLogin.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

Startup Main()
{
    Startup result;
    QString problem;
    if (!ProgramHome::ensureFolders(&problem)) {
        Ui::Messages::show(nullptr, Ui::Icon::Critical, u"错误！"_s, problem);
        return result;
    }
    auto lock = std::make_unique<QLockFile>(ProgramHome::lockFile());
    // A stale time of 0 means an existing lock is never treated as stale, so a second copy is
    // always refused, and tryLock(0) returns at once.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        Ui::Messages::show(nullptr, Ui::Icon::Critical, u"错误！"_s, u"程序已经运行！"_s);
        return result;
    }
    if (!QFileInfo::exists(ProgramHome::dataFile())) {
        FirstStartDialog first;
        if (first.exec() != QDialog::Accepted)
            return result;
    }
    auto* login = new frmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    if (!login->load()) {
        delete login;
        return result;
    }
    login->show();
    result.lock = std::move(lock);
    result.login = login;
    return result;
}
