// The month's payroll run with the tax, on a copy of the home whose newest month is taken out:
// the program's run against the engine doing the same work (in one transaction: the year's
// earlier payments grouped per employee, the special deductions, one prepared insert per standing
// record with its tax). The month is taken out again after every run, so each starts alike.
#include "Checksum.h"
#include "Engine.h"
#include "Operations.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/WageTax.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

const QString kItems = u"岗位工资, 补贴, 加班工资, 效益工资, 其它应发, 养老金, 失业金, 医保金, 公积金, 房水电, 其它应扣, 代扣税"_s;
const QString kRecorder = QString::fromLatin1(DemoCompany::kOperator);

struct RunTotals {
    qint64 payments = 0;
    qint64 netCents = 0;
};

// The year so far of one employee: taxed income and tax of the year's earlier payments, and the
// month of the first.
struct YearSoFar {
    qint64 income = 0;
    qint64 tax = 0;
    int firstMonth = 0;
};

RunTotals engineRun(const QString& month)
{
    sqlite3* db = Engine::open();
    Engine::exec(db, "BEGIN IMMEDIATE");
    RunTotals totals;
    if (Engine::integer(db, u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month}) > 0) {
        std::fprintf(stderr, "engine: %s already holds payments\n", qPrintable(month));
        std::exit(1);
    }
    std::unordered_map<qint64, YearSoFar> year;
    {
        Engine::Statement earlier(db, u"SELECT fzgid, SUM(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发 - 养老金 - 失业金 - "
                                      u"医保金 - 公积金), SUM(代扣税), MIN(月度) FROM 工资发放表 WHERE 月度 >= ? AND 月度 <= ? "
                                      u"GROUP BY fzgid"_s);
        earlier.bind({QString(month.left(4) + u"01"_s), month});
        while (earlier.step()) {
            sqlite3_stmt* row = earlier.handle();
            const char* first = reinterpret_cast<const char*>(sqlite3_column_text(row, 3));
            year[sqlite3_column_int64(row, 0)] = {sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
                                                  std::atoi(first + 4)};
        }
    }
    std::unordered_map<qint64, qint64> special;
    if (Engine::integer(db, u"SELECT count(*) FROM sqlite_master WHERE name = '专项附加扣除'"_s) > 0) {
        Engine::Statement deductions(db, u"SELECT zgid, 每月金额 FROM 专项附加扣除"_s);
        while (deductions.step())
            special[sqlite3_column_int64(deductions.handle(), 0)] = sqlite3_column_int64(deductions.handle(), 1);
    }
    Engine::Statement records(db, u"SELECT gzgid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kItems +
                                      u" FROM 工资管理表 ORDER BY gzid"_s);
    Engine::Statement insert(db, u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s +
                                     kItems + u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    const QByteArray month8 = month.toUtf8();
    const QByteArray recorder8 = kRecorder.toUtf8();
    sqlite3_stmt* in = insert.handle();
    sqlite3_bind_text(in, 2, month8.constData(), int(month8.size()), SQLITE_STATIC);
    sqlite3_bind_text(in, 9, recorder8.constData(), int(recorder8.size()), SQLITE_STATIC);
    const int thisMonth = month.mid(4).toInt();
    while (records.step()) {
        sqlite3_stmt* record = records.handle();
        const qint64 employee = sqlite3_column_int64(record, 0);
        sqlite3_bind_int64(in, 1, employee);
        for (int text = 1; text <= 6; ++text)
            sqlite3_bind_text(in, text + 2, reinterpret_cast<const char*>(sqlite3_column_text(record, text)),
                              sqlite3_column_bytes(record, text), SQLITE_STATIC);
        qint64 items[12];
        for (int i = 0; i < 12; ++i)
            items[i] = sqlite3_column_int64(record, 7 + i);
        const YearSoFar soFar = year.count(employee) ? year.at(employee) : YearSoFar{0, 0, thisMonth};
        const qint64 earnings = items[0] + items[1] + items[2] + items[3] + items[4];
        const qint64 taxed = earnings - items[5] - items[6] - items[7] - items[8];
        items[11] = WageTax::monthTax({Money::fromCents(soFar.income + taxed), thisMonth - soFar.firstMonth + 1,
                                       Money::fromCents(soFar.tax)},
                                      Money::fromCents(special.count(employee) ? special.at(employee) : 0))
                        .cents();
        for (int i = 0; i < 12; ++i)
            sqlite3_bind_int64(in, 10 + i, items[i]);
        insert.step();
        insert.reset();
        ++totals.payments;
        totals.netCents += earnings - items[5] - items[6] - items[7] - items[8] - items[9] - items[10] - items[11];
    }
    Engine::exec(db, "COMMIT");
    Engine::close(db);
    return totals;
}

// Everything a run wrote for the month, in the order it was written.
Checksum monthRows(const QString& month)
{
    Checksum sum;
    Engine::read({u"SELECT fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s + kItems +
                      u" FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid"_s,
                  {month}, "i" + QByteArray(9, 't') + QByteArray(12, 'm')},
                 &sum);
    return sum;
}

void takeOut(const QString& month)
{
    sqlite3* db = Engine::open();
    Engine::Statement remove(db, u"DELETE FROM 工资发放表 WHERE 月度 = ?"_s);
    remove.bind({month});
    remove.step();
    Engine::close(db);
}

struct MonthRunState {
    QTemporaryDir copy;
    QString month;
    std::optional<Checksum> projectRows, engineRows;
    RunTotals projectTotals, engineTotals;
    qint64 taxCents = 0;
};

} // namespace

std::vector<Operation> monthRunOperations(const BenchContext& context)
{
    auto state = std::make_shared<MonthRunState>();
    Operation op;
    op.name = u"month run (tax)"_s;
    op.target = 1.5;
    op.prepare = [=] {
        // The newest month, taken out of a copy of the home; its year's earlier months stay.
        sqlite3* db = Engine::open();
        Engine::Statement newest(db, u"SELECT max(月度) FROM 工资发放表"_s);
        newest.step();
        state->month = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(newest.handle(), 0)));
        Engine::close(db);
        const QString copy = state->copy.path();
        QDir().mkpath(copy + u"/data"_s);
        const bool settings = QFile::exists(ProgramHome::settingsFile());
        if (!QFile::copy(ProgramHome::dataFile(), copy + u"/data/data.mdb"_s) ||
            (settings && !QFile::copy(ProgramHome::settingsFile(), copy + u"/hrpay.ini"_s))) {
            std::fprintf(stderr, "cannot copy the home to %s\n", qPrintable(copy));
            std::exit(1);
        }
        ProgramHome::setPath(copy);
        takeOut(state->month);
    };
    op.project = [=] {
        const PayrollDb::RunResult result = PayrollDb::runMonth(state->month, kRecorder, true);
        state->projectTotals = {result.payments, result.totalNet.cents()};
    };
    op.engine = [=] { state->engineTotals = engineRun(state->month); };
    op.afterEach = [=](bool projectRan) {
        std::optional<Checksum>& rows = projectRan ? state->projectRows : state->engineRows;
        if (!rows) {
            rows = monthRows(state->month);
            sqlite3* db = Engine::open();
            state->taxCents = Engine::integer(db, u"SELECT SUM(代扣税) FROM 工资发放表 WHERE 月度 = ?"_s, {state->month});
            Engine::close(db);
        }
        takeOut(state->month);
    };
    op.check = [=] {
        QStringList differs;
        if (state->projectTotals.payments != state->engineTotals.payments ||
            state->projectTotals.netCents != state->engineTotals.netCents)
            differs << u"%1 payments, net %2 against %3, net %4"_s.arg(state->projectTotals.payments)
                           .arg(state->projectTotals.netCents)
                           .arg(state->engineTotals.payments)
                           .arg(state->engineTotals.netCents);
        if (const QString rows = state->projectRows->differenceFrom(*state->engineRows); !rows.isEmpty())
            differs << u"payments: "_s + rows;
        if (state->taxCents <= 0)
            differs << u"no tax was withheld"_s;
        return differs.join(u"; "_s);
    };
    op.processPeak = [=] {
        const double peak = headlessPeak(context, {u"--payroll"_s, u"--month"_s, state->month, u"--income-tax"_s},
                                         state->copy.path());
        takeOut(state->month);
        return peak;
    };
    op.finish = [=] { ProgramHome::setPath(context.home); };
    return {op};
}
