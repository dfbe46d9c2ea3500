/*
 * Brings the program up in a fixed order: program folders and temp cleanup, leftovers cleared, the
 * home lock, a shared database lock, a first-start dialog when the database lacks the program's
 * tables, then the login window. Any failing or refused step returns an empty Startup whose
 * started() is false, and the locks held so far are released as their locals go out of scope. The
 * locks move into the result only once the login window is shown. installChineseTranslation is
 * independent of this sequence: it sets the default locale and loads Qt's base translations.
 */
#include "gui/Startup.h"

#include "core/HomeLock.h"
#include "core/Leftovers.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "gui/FirstStartDialog.h"
#include "gui/LoginWindow.h"
#include "gui/Services.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

Startup startProgram()
{
    Startup result;
    // One notice serves every step below that may throw; attempt returns false when the step
    // failed, after showing it.
    const Messages::FailureNotice cannotStart{.title = u"错误！"_s, .icon = MessageIcon::Critical};
    if (!Messages::attempt(nullptr, [] { ProgramHome::ensureFolders(); }, cannotStart))
        return result;
    ProgramHome::cleanPrivateTemp();
    const QString cleared = Leftovers::clear();
    std::unique_ptr<QLockFile> lock;
    if (!Messages::attempt(nullptr, [&] { lock = HomeLock::acquire(); }, cannotStart))
        return result;
    // acquire succeeded without error but gave no lock: another running copy holds this program
    // home.
    if (!lock) {
        Messages::show(nullptr, MessageIcon::Critical, u"错误！"_s, u"程序已经运行！"_s);
        return result;
    }
    // The program works with the database until it ends; its own restore takes the lock alone.
    std::unique_ptr<DataLock::Hold> dataLock;
    if (!Messages::attempt(nullptr, [&] { dataLock = std::make_unique<DataLock::Hold>(DataLock::Mode::Shared); },
                           cannotStart))
        return result;
    QString firstOperator;
    bool databaseExists = false;
    // On a server: whether it holds our tables.
    if (!Messages::attempt(nullptr, [&] { databaseExists = Schema::programDatabaseExists(); }, cannotStart))
        return result;
    // Only on a first start: the operator named in the dialog is preselected in the login window
    // below, and cancelling the dialog ends the start.
    if (!databaseExists) {
        FirstStartDialog first;
        if (first.exec() != QDialog::Accepted)
            return result;
        firstOperator = first.operatorName();
    }
    // WA_DeleteOnClose makes the shown window free itself on close, so Startup keeps a pointer it
    // does not own; a window whose load fails was never shown and is deleted here.
    auto* login = new LoginWindow;
    login->setAttribute(Qt::WA_DeleteOnClose);
    if (!login->load()) {
        delete login;
        return result;
    }
    // Empty unless the first-start dialog ran, so an existing database keeps the login window's
    // own choice.
    if (!firstOperator.isEmpty())
        login->selectOperator(firstOperator);
    login->showNotice(cleared);
    login->show();
    login->activateWindow();
    // Only here, after every step succeeded, do the locks leave this function's scope.
    result.lock = std::move(lock);
    result.dataLock = std::move(dataLock);
    result.login = login;
    return result;
}

bool installChineseTranslation()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Parented to qApp so the installed translator lives as long as the application; the default
    // locale stays Chinese even when false is returned.
    auto* translator = new QTranslator(qApp);
    // Looks for a file such as qtbase_zh_CN.qm in Qt's translations folder, built from the prefix,
    // the "_" separator and the locale's names.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
