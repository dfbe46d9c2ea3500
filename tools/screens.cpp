// Saves pictures of the main screens for a look by eye (not part of the tests):
//   cmake --build build --target hrpay_screens && QT_QPA_PLATFORM=offscreen build/hrpay_screens HOME OUTDIR
// HOME should hold a demo company (hrpay --home HOME --init-demo).
#include "core/users/OperatorsDb.h"
#include "gui/MainWindow.h"
#include "core/ProgramHome.h"
#include "gui/archive/SubRecordDialog.h"
#include "gui/users/OperatorsDialog.h"
#include "gui/organisation/UnitsDialog.h"
#include "gui/organisation/CompanyDialog.h"
#include "gui/users/PasswordDialog.h"
#include "gui/organisation/LookupListsDialog.h"
#include "gui/archive/EmployeeEditor.h"
#include "core/AppInfo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    ProgramHome::setPath(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    gCzy = QStringLiteral("admin");
    gCompanyName = OrganisationDb::companyName();

    MainWindow main;
    main.resize(1280, 800);
    main.show();
    main.openDocument(MainWindow::Document::Archive);
    app.processEvents();
    main.grab().save(out + QStringLiteral("main.png"));

    gEditExisting = 1;
    gZgid = 3;
    EmployeeEditor editor;
    editor.load();
    editor.show();
    app.processEvents();
    editor.grab().save(out + QStringLiteral("editor.png"));

    frmGRJL resume;
    resume.show();
    app.processEvents();
    resume.grab().save(out + QStringLiteral("resume.png"));
    auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        app.processEvents();
        w.grab().save(out + QString::fromLatin1(name));
    };
    UnitsDialog units;
    shoot(units, "units.png");
    LookupListsDialog parameters;
    shoot(parameters, "parameters.png");
    CompanyDialog company;
    shoot(company, "company.png");
    OperatorsDialog operators;
    shoot(operators, "operators.png");
    PasswordDialog password;
    shoot(password, "password.png");
    return 0;
}
