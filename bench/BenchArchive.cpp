// Speed of the things that must stay quick with a large company. Not part of the tests:
//   hrpay --home H --init-demo --employees 100000 --months 10
//   cmake --build build --target hrpay_bench && QT_QPA_PLATFORM=offscreen HRPAY_BENCH_HOME=H build/bench/hrpay_bench
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "core/payroll/PayrollDb.h"
#include "export/PayrollExport.h"
#include "print/Payslips.h"
#include "export/ArchiveExport.h"
#include "export/WorkbookTemplate.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The engine's own read of a statement: every column of every row stepped and read as text.
qint64 engineRead(const QString& sql, const QVariantList& params = {})
{
    // Reads the first nine columns of each row as text, as many as the payments list selects:
    // eight fields and the net amount. It opens its own session, so each timed run includes an
    // open.
    qint64 rows = 0;
    conn::Session cn;
    cn->stream(sql, params, [&](const conn::StreamRow& row) {
        for (int c = 0; c < 9; ++c)
            row.text(c);
        ++rows;
    });
    return rows;
}

// Runs `work` `runs` times and returns the middle of the sorted times. With 5 runs that is the
// third fastest, and with 1 run it is the only time. `runs` must be at least one, since an empty
// vector would be indexed.
double medianMs(const std::function<void()>& work, int runs = 5)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One line: the project's time, the engine's time for the same rows, and their ratio.
void compare(const char* name, const std::function<void()>& project, const std::function<void()>& engine)
{
    // The program's way runs first, then the engine's, each taking its own median. A ratio above 1
    // means the program is slower; for example, 12.0 ms against 8.0 ms prints 1.50.
    const double p = medianMs(project);
    const double e = medianMs(engine);
    qInfo().noquote() << QString::fromLatin1("%1  project %2 ms  engine %3 ms  ratio %4")
                             .arg(QLatin1StringView(name))
                             .arg(p, 0, 'f', 1)
                             .arg(e, 0, 'f', 1)
                             .arg(p / e, 0, 'f', 2);
}

// Net pay as five earnings minus seven deductions, put into both the list and the crosstab's SUM
// so the engine computes the same per-row amount the program shows.
const QString kNet = u"((岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发) - (养老金 + 失业金 + 医保金 + 公积金 + "
                     u"房水电 + 其它应扣 + 代扣税))"_s;

} // namespace

class BenchArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips every benchmark of the class.
        const QString home = qEnvironmentVariable("HRPAY_BENCH_HOME");
        if (home.isEmpty())
            QSKIP("set HRPAY_BENCH_HOME to the program home of a demo company");
        ProgramHome::setPath(home);
        // Opening one session here keeps the key derivation out of the first benchmark's time.
        conn::Session warm; // the key is derived once per process
    }
    void openAndClose()
    {
        // Each iteration opens a session and closes it when the block ends.
        QBENCHMARK {
            conn::Session cn;
        }
    }
    void listEveryone()
    {
        qsizetype rows = 0;
        // The size is kept so the loaded list is used and can be reported after the benchmark.
        QBENCHMARK {
            rows = qsizetype(ArchiveDb::loadList(ArchiveDb::listOfType(u"全部"_s)).size());
        }
        qInfo() << rows << "employees listed";
    }
    void searchByName()
    {
        QBENCHMARK {
            ArchiveDb::loadList(ArchiveDb::listByName(u"明"_s));
        }
    }
    void exportEveryone()
    {
        QTemporaryDir dir;
        // Runs a single time, as writing the whole company is long. The workbook goes into a
        // temporary folder removed at the end.
        QBENCHMARK_ONCE {
            ArchiveExport::write(u"全部"_s, dir.filePath(u"all.xlsx"_s), QDateTime::currentDateTime());
        }
    }
    void payroll()
    {
        const QString month = PayrollDb::months(QDate::currentDate()).value(1);
        // value(1) is empty when fewer than two months are listed.
        if (month.isEmpty())
            QSKIP("the demo company has no payments");
        const QString list = u"SELECT ffid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kNet +
                             u" FROM 工资发放表"_s;
        qsizetype rows = 0;
        compare("month list", [&] { rows = qsizetype(PayrollDb::loadPayments(PayrollDb::paymentsOfMonth(month)).size()); },
                [&] { engineRead(list + u" WHERE 月度 = ? ORDER BY ffid"_s, {month}); });
        QVERIFY(rows > 0);
        const OrgFilter unit{OrgFilter::Unit, u"财务部"_s, {}};
        compare("unit filter", [&] { PayrollDb::loadPayments(PayrollDb::paymentsByNode(unit, month)); },
                [&] { engineRead(list + u" WHERE 单位 = ? AND 月度 = ? ORDER BY ffid"_s, {unit.unit, month}); });
        compare("name search", [&] { rows = qsizetype(PayrollDb::loadPayments(PayrollDb::paymentsByName(u"明"_s)).size()); },
                [&] { engineRead(list + u" WHERE 姓名 LIKE '%明%' ORDER BY ffid"_s); });
        QVERIFY(rows > 0);
        const QString year = month.left(4);
        std::size_t units = 0;
        // With month "202611" the year is "2026" and the engine's pattern is "2026%". NOT INDEXED
        // makes it scan the table, and only the sum column is read.
        compare("crosstab", [&] { units = PayrollDb::summarise(year, false).rows.size(); },
                [&] {
                    conn::Session cn;
                    cn->stream(u"SELECT 单位, 月度, SUM("_s + kNet + u") FROM 工资发放表 NOT INDEXED WHERE 月度 LIKE ? "
                                                                   u"GROUP BY 单位, 月度"_s,
                               QVariantList{QString(year + u'%')}, [](const conn::StreamRow& row) { row.integer(2); });
                });
        QVERIFY(units > 0);
        QTemporaryDir dir;
        compare("month export",
                [&] { PayrollExport::writeMonth(month, dir.filePath(u"month.xlsx"_s), QDateTime::currentDateTime()); },
                [&] { engineRead(u"SELECT * FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid"_s, {month}); });
        // The first sheet holds three rows besides the payments, so its size less three must equal
        // the month's payment count.
        QCOMPARE(qsizetype(Workbook::readFirstSheet(dir.filePath(u"month.xlsx"_s)).size()) - 3,
                 qsizetype(PayrollDb::loadPayments(PayrollDb::paymentsOfMonth(month)).size()));
    }
    // The month run for 10,000 standing records with the tax computed, on a year of their payments,
    // beside the engine inserting the same rows with one prepared statement in one transaction; and
    // the month's payslips as a PDF. In a home of its own, so the demo company stays as it is.
    void monthRunAndPayslips()
    {
        QTemporaryDir dir;
        // A home of its own in the temporary folder, with a fixed date so the generated company
        // and its months do not depend on the day the benchmark runs.
        ProgramHome::setPath(dir.path());
        QString problem;
        QVERIFY(ProgramHome::ensureFolders(&problem));
        const QDate today(2026, 11, 30);
        DemoCompany::create(ProgramHome::dataFile(), conn::programPassword(), {10000, 11, today});
        int paid = 0;
        // Timed once only, because the run writes the month's payments.
        const double run = medianMs([&] { paid = PayrollDb::runMonth(u"202612"_s, u"admin"_s, true).payments; }, 1);
        QVERIFY(paid > 9000);
        const double engine = medianMs(
            [&] {
                conn::Session cn;
                cn->inTransaction([&] {
                    const QString items = PayrollDb::itemNames().join(u", "_s);
                    // Inserts into 202701, not the month just run, copying each standing record by
                    // gzid from 1 to `paid` with one prepared statement inside one transaction.
                    conn::Prepared insert(*cn, u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, "_s +
                                                   items + u") SELECT gzgid, '202701', 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "
                                                           u"'admin', "_s + items + u" FROM 工资管理表 WHERE gzid = ?"_s);
                    for (qint64 id = 1; id <= paid; ++id)
                        insert.run({id});
                });
            },
            1);
        qInfo().noquote() << QString::fromLatin1("month run (%1 records, tax)  project %2 ms  engine %3 ms  ratio %4")
                                 .arg(paid)
                                 .arg(run, 0, 'f', 1)
                                 .arg(engine, 0, 'f', 1)
                                 .arg(run / engine, 0, 'f', 2);
        QElapsedTimer timer;
        timer.start();
        // Building the payslips and writing the PDF are timed together. Every payment of the run
        // must appear as a slip.
        const Payslips::Slips slips = Payslips::ofMonth(u"202612"_s);
        Payslips::writePdf(slips, dir.filePath(u"slips.pdf"_s));
        qInfo().noquote() << QString::fromLatin1("payslips PDF (%1 slips)  %2 ms")
                                 .arg(slips.payments.size())
                                 .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1);
        QCOMPARE(int(slips.payments.size()), paid);
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(BenchArchive)
#include "BenchArchive.moc"
