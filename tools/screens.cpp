// Saves pictures of the main screens for a look by eye (not part of the tests):
//   cmake --build build --target hrpay_screens && QT_QPA_PLATFORM=offscreen build/hrpay_screens HOME OUTDIR
// HOME should hold a demo company (hrpay --home HOME --init-demo).
#include "CoreDb.h"
#include "MDIfrm.h"
#include "ProgramHome.h"
#include "SubRecordEditor.h"
#include "frmCZY.h"
#include "frmDWSZ.h"
#include "frmGSXX.h"
#include "frmMMXG.h"
#include "frmXTSZ.h"
#include "frmXZDA.h"
#include "gPublic.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    ProgramHome::setPath(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    gCzy = QStringLiteral("admin");
    gCompanyName = CoreDb::companyName();

    MDIfrm main;
    main.resize(1280, 800);
    main.show();
    main.openDocument(MDIfrm::Document::Archive);
    app.processEvents();
    main.grab().save(out + QStringLiteral("main.png"));

    gEditExisting = 1;
    gZgid = 3;
    frmXZDA editor;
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
    frmDWSZ units;
    shoot(units, "units.png");
    frmXTSZ parameters;
    shoot(parameters, "parameters.png");
    frmGSXX company;
    shoot(company, "company.png");
    frmCZY operators;
    shoot(operators, "operators.png");
    frmMMXG password;
    shoot(password, "password.png");
    return 0;
}
