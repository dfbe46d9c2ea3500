// Saves pictures of the main screens for a look by eye (not part of the tests):
//   cmake --build build --target hrpay_screens && QT_QPA_PLATFORM=offscreen build/hrpay_screens HOME OUTDIR
// HOME should hold a demo company (hrpay --home HOME --init-demo).
#include "core/ProgramHome.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/users/OperatorsDb.h"
#include "gui/AboutDialog.h"
#include "gui/FirstStartDialog.h"
#include "gui/HelpWindow.h"
#include "gui/LoadingNotice.h"
#include "gui/MainWindow.h"
#include "gui/Services.h"
#include "gui/Startup.h"
#include "gui/archive/EmployeeEditor.h"
#include "gui/archive/ArchiveImportDialog.h"
#include "gui/archive/SubRecordDialog.h"
#include "gui/organisation/CompanyDialog.h"
#include "gui/organisation/LookupListsDialog.h"
#include "gui/organisation/UnitsDialog.h"
#include "gui/payroll/BanksDialog.h"
#include "gui/payroll/PayImportDialog.h"
#include "gui/payroll/MonthRunDialog.h"
#include "gui/payroll/PaymentDialog.h"
#include "gui/payroll/SalarySettingsDialog.h"
#include "gui/payroll/YearSummaryWindow.h"
#include "gui/users/OperatorsDialog.h"
#include "gui/users/PasswordDialog.h"

#include "core/Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QPainter>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    installChineseTranslation();
    ProgramHome::setPath(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    const Operator admin{QStringLiteral("admin"), OperatorsDb::operatorRights(QStringLiteral("admin"))};

    // A third argument sets the main window's size in logical pixels ("1366x768"; under
    // QT_SCALE_FACTOR=2 a 1600 x 1000 screen is "800x500"); the salary browser is then also saved
    // as salary-WxH.png.
    const QStringList size = argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x')) : QStringList();
    const QSize mainSize = size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize(1280, 800);
    MainWindow main(admin);
    main.resize(mainSize);
    main.show();
    main.openDocument(MainWindow::Document::Archive);
    app.processEvents();
    main.grab().save(out + QStringLiteral("main.png"));

    main.openDocument(MainWindow::Document::Salary);
    app.processEvents();
    main.grab().save(out + QStringLiteral("salary.png"));
    if (argc > 3)
        main.grab().save(out + QStringLiteral("salary-") + QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png"));

    auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        app.processEvents();
        w.grab().save(out + QString::fromLatin1(name));
    };
    SubRecordDialog resume(SubRecordKind::resume());
    AboutDialog about;
    shoot(about, "about.png");
    LoadingNotice loading(nullptr);
    shoot(loading, "loading.png");
    UnitsDialog units;
    shoot(units, "units.png");
    LookupListsDialog parameters;
    shoot(parameters, "parameters.png");
    CompanyDialog company;
    shoot(company, "company.png");
    OperatorsDialog operators;
    shoot(operators, "operators.png");
    PasswordDialog password(admin.name);
    shoot(password, "password.png");
    // The program's file dialog, on the home's own folders and files.
    QFileDialog files(nullptr, QStringLiteral("选择照片"), ProgramHome::path(),
                      QStringLiteral("图片文件(*.BMP *.JPG *.GIF *.bmp *.jpg *.jpeg *.gif *.png)"));
    FileDialogs::prepare(files);
    files.show();
    QElapsedTimer listing; // the folder is read in the background
    listing.start();
    while (listing.elapsed() < 1000)
        app.processEvents(QEventLoop::AllEvents, 50);
    shoot(files, "filedialog.png");
    // A window where it opens on its screen, cut off at the screen's edges as a clerk would see it
    // (QT_QPA_PLATFORM=offscreen:configfile=screen.json chooses the screen; README says how).
    auto shootOnScreen = [&](QWidget& w, const char* name) {
        shoot(w, name);
        const QRect screen = w.screen()->geometry();
        const qreal ratio = w.devicePixelRatioF();
        QPixmap canvas(screen.size() * ratio);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::darkGray);
        QPainter painter(&canvas);
        painter.drawPixmap(w.geometry().topLeft() - screen.topLeft(), w.grab());
        painter.end();
        canvas.save(out + QStringLiteral("screen-") + QString::fromLatin1(name));
    };
    EmployeeEditor editor(admin, 3);
    editor.load();
    shootOnScreen(editor, "editor.png");
    shootOnScreen(resume, "resume.png");
    SalarySettingsDialog settings;
    shootOnScreen(settings, "settings.png");
    PaymentDialog payment(admin, 0, QDate::currentDate());
    shootOnScreen(payment, "payment.png");
    const qint64 firstPayment = conn::Session()->integer(QStringLiteral("SELECT min(ffid) FROM 工资发放表"));
    PaymentDialog shownPayment(admin, firstPayment, QDate::currentDate());
    shownPayment.load();
    shootOnScreen(shownPayment, "payment-shown.png");
    BanksDialog banks;
    shootOnScreen(banks, "banks.png");
    MonthRunDialog monthRun(admin, QDate::currentDate());
    shootOnScreen(monthRun, "monthrun.png");
    FirstStartDialog first;
    shootOnScreen(first, "firststart.png");
    HelpWindow* help = HelpWindow::showPage(&main);
    shootOnScreen(*help, "help.png");
    YearSummaryWindow summary(QDate::currentDate());
    summary.resize(1100, 700);
    summary.summarise(false);
    shoot(summary, "summary.png");
    // The imports on a small sheet: a column to map, a row refused, a row to add.
    const QString number = conn::Session()->text(QStringLiteral("SELECT min(编号) FROM 基础档案表"));
    QFile sheet(out + QStringLiteral("import.csv"));
    if (sheet.open(QIODevice::WriteOnly))
        sheet.write(QStringLiteral("工号,姓名,性别,单位,加班工资\n%1,旧人,男,,300\nN1,新人,女,,\nN2,,男,火星,\n").arg(number).toUtf8());
    sheet.close();
    ArchiveImportDialog archiveImport(admin);
    archiveImport.openFile(sheet.fileName());
    shootOnScreen(archiveImport, "import.png");
    PayImportDialog payImport(admin, PayrollDb::months(QDate::currentDate()).value(1));
    payImport.openFile(sheet.fileName());
    shootOnScreen(payImport, "payimport.png");
    return 0;
}
