// What must stay quick with a large company, measured against the engine itself. Not a test:
//   hrpay --home H --init-demo --employees 100000 --months 10
//   cmake --build build --target hrpay_bench && build/bench/hrpay_bench H [NAME]
// Each operation runs as alternating pairs (the program's way, then the engine's own read of the
// same rows through the SQLCipher C API on the same file with the same key), and one line tells
// the median of the pairs' ratios, their spread, the program's median time and its peak memory.
// Every run checks its result; the exit status is 1 when a check fails.
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "core/payroll/PayrollDb.h"
#include "export/ArchiveExport.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "export/SheetReader.h"
#include "export/WorkbookTemplate.h"
#include "print/Payslips.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>

#include <openssl/evp.h>
#include <zip.h>
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

int g_failed = 0;
constexpr int kPairs = 7;
QString g_only; // runs only the operations whose names contain this

void check(bool ok, const QString& what)
{
    if (!ok) {
        ++g_failed;
        QTextStream(stderr) << "CHECK FAILED: " << what << Qt::endl;
    }
}

// ---- the engine, directly ----

// The page key as the engine derives it (SQLCipher 3's PBKDF2-HMAC-SHA1 over the file's salt).
QByteArray deriveEngineKey()
{
    QFile data(ProgramHome::dataFile());
    data.open(QIODevice::ReadOnly);
    const QByteArray salt = data.read(16);
    const QByteArray pass = ProgramHome::databasePassword().toUtf8();
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC_SHA1(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                           int(salt.size()), 64000, 32, out);
    return "x'" + QByteArray(reinterpret_cast<const char*>(out), 32).toHex().toUpper() + "'";
}

// The same, derived once per file.
QByteArray rawKey()
{
    static QHash<QString, QByteArray> keys;
    const QString file = ProgramHome::dataFile();
    if (!keys.contains(file))
        keys.insert(file, deriveEngineKey());
    return keys.value(file);
}

sqlite3* engineOpen(bool deriveKey = false)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(ProgramHome::dataFile()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = deriveKey ? ProgramHome::databasePassword().toUtf8() : rawKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return db;
}

// Steps the statement and reads every column as text; the number of rows.
qint64 engineRead(const QString& sql, const QStringList& params = {})
{
    sqlite3* db = engineOpen();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    QList<QByteArray> bound;
    for (const QString& param : params)
        bound << param.toUtf8();
    for (int i = 0; i < bound.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, bound.at(i).constData(), int(bound.at(i).size()), SQLITE_STATIC);
    qint64 rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            sqlite3_column_text(stmt, c);
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// ---- workbooks, directly ----

// Inflates a workbook's first worksheet in chunks and scans its XML, looking at no cell; its rows.
qint64 scanWorksheet(const QString& path)
{
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    zip_file_t* sheet = archive ? zip_fopen(archive, "xl/worksheets/sheet1.xml", 0) : nullptr;
    QXmlStreamReader xml;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 rows = 0;
    for (zip_int64_t got = 1; sheet && got > 0;) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == u"row"_s)
            ++rows;
        if (token == QXmlStreamReader::Invalid && (got = zip_fread(sheet, chunk.data(), zip_uint64_t(chunk.size()))) > 0)
            xml.addData(chunk.left(got));
    }
    if (sheet)
        zip_fclose(sheet);
    if (archive)
        zip_discard(archive);
    return rows;
}

// ---- measuring ----

double peakMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void resetPeak()
{
    malloc_trim(0); // what earlier checks freed goes back, so it is not counted as this peak
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool wanted(const char* name)
{
    return g_only.isEmpty() || QString::fromUtf8(name).contains(g_only);
}

// Whether the operation ran.
bool compare(const char* name, const std::function<void()>& project, const std::function<void()>& engine)
{
    if (!wanted(name))
        return false;
    std::vector<double> ratios, times, engineTimes;
    resetPeak();
    double peak = 0;
    for (int i = 0; i < kPairs; ++i) {
        const double p = timeMs(project);
        peak = std::max(peak, peakMegabytes());
        const double e = timeMs(engine);
        times.push_back(p);
        engineTimes.push_back(e);
        ratios.push_back(p / e);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-28s %10.1f %10.1f %7.2f  %.2f-%.2f %8.0f\n", name, median(times), median(engineTimes), median(ratios),
                *low, *high, peak);
    std::fflush(stdout);
    return true;
}

int firstOpen(int argc, char** argv, bool engine)
{
    QCoreApplication app(argc, argv);
    ProgramHome::setPath(QString::fromLocal8Bit(argv[2]));
    const double ms = engine ? timeMs([] { sqlite3_close(engineOpen(true)); }) : timeMs([] { conn::Session cn; });
    std::printf("%f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--first-open") == 0) // one open in a fresh process
        return firstOpen(argc, argv, false);
    if (argc == 3 && qstrcmp(argv[1], "--engine-first-open") == 0)
        return firstOpen(argc, argv, true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // payslips are painted
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hrpay_bench HOME [NAME] (a home made with --init-demo; NAME picks operations)\n");
        return 2;
    }
    const QString home = QString::fromLocal8Bit(argv[1]);
    g_only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    ProgramHome::setPath(home);
    {
        conn::Session warm; // the process's key derivation is measured on its own below
    }
    rawKey(); // the engine's side likewise
    std::printf("%-28s %10s %10s %7s  %-9s %8s\n", "name", "project_ms", "engine_ms", "ratio", "spread", "peak_MB");

    compare("open+close", [] { conn::Session cn; }, [] { sqlite3_close(engineOpen()); });
    const QString self = QCoreApplication::applicationFilePath();
    auto child = [&](const char* mode) {
        QProcess p;
        p.start(self, {QString::fromLatin1(mode), home});
        p.waitForFinished(-1);
        check(p.readAllStandardOutput().trimmed().toDouble() > 0, u"the first open in a fresh process"_s);
    };
    compare("first open (key)", [&] { child("--first-open"); }, [&] { child("--engine-first-open"); });

    // Start to the login window against a bare Qt window plus one key derivation; both processes
    // end at their window's first paint.
    const QString binaries = QCoreApplication::applicationDirPath();
    auto startUntilPainted = [&](const QString& program, const QStringList& arguments) {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HRPAY_QUIT_AFTER_FIRST_PAINT"_s, u"1"_s);
        p.setProcessEnvironment(environment);
        p.start(program, arguments);
        check(p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
              u"%1 started and ended"_s.arg(program));
    };
    compare("start to login",
            [&] { startUntilPainted(binaries + u"/../hrpay"_s, {u"--home"_s, home}); },
            [&] {
                startUntilPainted(binaries + u"/hrpay_bare_window"_s, {});
                deriveEngineKey();
            });

    const QString list = u"SELECT zgid, 编号, 姓名, 性别, 职务, 民族, 政治面貌, 出生日期, 职工类型, 单位, 部门, 联系电话, "
                         u"移动电话, 最高学历, 职称, 来源, 用工形式 FROM 基础档案表"_s;
    const QString byNumber = u" ORDER BY 编号 ASC, zgid"_s;
    const QString firstType = ArchiveDb::employeeTypes().value(0);
    const qint64 typeRows = engineRead(list + u" WHERE 职工类型 = ?"_s, {firstType});
    compare("open archive (count+list)",
            [&] {
                const qint64 count = ArchiveDb::employeeCount();
                const auto rows = ArchiveDb::loadList(ArchiveDb::listOfType(firstType));
                check(count > 0 && qint64(rows.size()) == typeRows, u"archive opening rows"_s);
            },
            [&] {
                engineRead(u"SELECT count(*) FROM 基础档案表"_s);
                engineRead(list + u" WHERE 职工类型 = ?"_s + byNumber, {firstType});
            });
    const qint64 everyone = engineRead(list);
    compare("list of everyone",
            [&] { check(qint64(ArchiveDb::loadList(ArchiveDb::listOfType(u"全部"_s)).size()) == everyone, u"list rows"_s); },
            [&] { engineRead(list + byNumber); });
    const qint64 hits = engineRead(list + u" WHERE 姓名 LIKE '%明%'"_s);
    compare("name search",
            [&] { check(qint64(ArchiveDb::loadList(ArchiveDb::listByName(u"明"_s)).size()) == hits && hits > 0, u"hits"_s); },
            [&] { engineRead(list + u" WHERE 姓名 LIKE '%明%' ESCAPE '\\'"_s + byNumber); });
    QTemporaryDir dir;
    if (compare("archive export",
            [&] { ArchiveExport::write(u"全部"_s, dir.filePath(u"all.xlsx"_s), QDateTime::currentDateTime()); },
            [&] { engineRead(u"SELECT * FROM 基础档案表"_s + byNumber); }))
        check(qint64(Workbook::readFirstSheet(dir.filePath(u"all.xlsx"_s)).size()) - 2 == everyone, u"rows in the workbook"_s);

    // Every cell of the archive's workbook read as an import reads it, against inflating and
    // scanning the same worksheet.
    const QString exported = dir.filePath(u"all.xlsx"_s);
    if (wanted("read workbook") && !QFileInfo::exists(exported))
        ArchiveExport::write(u"全部"_s, exported, QDateTime::currentDateTime());
    compare("read workbook",
            [&] {
                Workbook::SheetReader reader(exported);
                reader.findHeading({u"编号"_s, u"姓名"_s, u"身份证号"_s});
                Workbook::SheetRow row;
                qint64 rows = 0, filled = 0;
                while (reader.readRow(row)) {
                    for (const Workbook::SheetCell& cell : row.cells)
                        filled += !cell.asText().isEmpty();
                    ++rows;
                }
                check(rows == everyone && filled > everyone, u"rows read from the workbook"_s);
            },
            [&] { check(scanWorksheet(exported) - 2 == everyone, u"rows scanned in the workbook"_s); });

    const QString month = PayrollDb::months(QDate::currentDate()).value(1);
    const QString net = u"((岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发) - (养老金 + 失业金 + 医保金 + 公积金 + 房水电 + "
                        u"其它应扣 + 代扣税))"_s;
    const QString payments = u"SELECT ffid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + net + u" FROM 工资发放表"_s;
    const qint64 monthRows = engineRead(payments + u" WHERE 月度 = ?"_s, {month});
    compare("payments of a month",
            [&] {
                check(qint64(PayrollDb::loadPayments(PayrollDb::paymentsOfMonth(month)).size()) == monthRows && monthRows > 0,
                      u"month rows"_s);
            },
            [&] { engineRead(payments + u" WHERE 月度 = ? ORDER BY ffid"_s, {month}); });
    const qint64 paymentHits = engineRead(payments + u" WHERE 姓名 LIKE '%明%'"_s);
    compare("payments by name",
            [&] {
                check(qint64(PayrollDb::loadPayments(PayrollDb::paymentsByName(u"明"_s)).size()) == paymentHits,
                      u"payment hits"_s);
            },
            [&] { engineRead(payments + u" WHERE 姓名 LIKE '%明%' ESCAPE '\\' ORDER BY ffid"_s); });
    const QString year = month.left(4);
    const QString grouped =
        u"SELECT 单位, 月度, SUM("_s + net + u") FROM 工资发放表 NOT INDEXED WHERE 月度 LIKE ? GROUP BY 单位, 月度"_s;
    const qint64 groups = engineRead(grouped, {year + u'%'});
    compare("yearly summary",
            [&] {
                qint64 cells = 0;
                for (const auto& row : PayrollDb::summarise(year, false).rows)
                    cells += std::count_if(row.cells.begin(), row.cells.end(), [](const auto& c) { return bool(c); });
                check(cells == groups, u"summary cells"_s);
            },
            [&] { engineRead(grouped, {year + u'%'}); });
    if (compare("month export",
            [&] { PayrollExport::writeMonth(month, dir.filePath(u"month.xlsx"_s), QDateTime::currentDateTime()); },
            [&] { engineRead(u"SELECT * FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid"_s, {month}); }))
        check(qint64(Workbook::readFirstSheet(dir.filePath(u"month.xlsx"_s)).size()) - 3 == monthRows,
          u"rows of the month export"_s);
    // The bank list: each account of the month once (on its bank's sheet or 待处理), each payment
    // without a bank or an account once.
    const QString filled = u" WHERE 月度 = ? AND trim(开户银行) <> '' AND trim(银行帐号) <> ''"_s;
    const qint64 bankLines =
        engineRead(u"SELECT 开户银行, 银行帐号 FROM 工资发放表"_s + filled + u" GROUP BY 开户银行, 银行帐号"_s, {month}) +
        engineRead(u"SELECT ffid FROM 工资发放表 WHERE 月度 = ? AND (trim(开户银行) = '' OR trim(银行帐号) = '')"_s, {month});
    compare("bank list",
            [&] {
                const BankListExport::Result r = BankListExport::write(month, dir.filePath(u"bank.xlsx"_s));
                check(r.accounts + r.unfilled + r.setAside == bankLines, u"lines of the bank list"_s);
            },
            [&] { engineRead(u"SELECT 开户银行, 银行帐号, 姓名, "_s + net + u" FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid"_s, {month}); });
    compare("payslips PDF (month)",
            [&] {
                PayrollDb::PaymentSelection slips;
                slips.month = month;
                check(Payslips::writePdf(slips, dir.filePath(u"slips.pdf"_s)) == monthRows, u"payslips"_s);
            },
            [&] { engineRead(u"SELECT * FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid"_s, {month}); });

    if (!wanted("month run (tax)"))
        return g_failed == 0 ? 0 : 1;
    // The month run, in a company of its own: 10,000 standing records with a year of payments.
    QTemporaryDir runHome;
    ProgramHome::setPath(runHome.path());
    QString problem;
    ProgramHome::ensureFolders(&problem);
    DemoCompany::create(ProgramHome::dataFile(), conn::programPassword(), {10000, 11, QDate(2026, 11, 30)});
    int run = 0;
    const QString items = PayrollDb::itemNames().join(u", "_s);
    const QByteArray copy = (u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, "_s + items +
                             u") SELECT gzgid, '209901', 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 'admin', "_s + items +
                             u" FROM 工资管理表 WHERE gzid = ?"_s)
                                .toUtf8();
    compare("month run (tax)",
            [&] {
                const QString runMonth = u"2027%1"_s.arg(++run, 2, 10, QChar(u'0'));
                check(PayrollDb::runMonth(runMonth, u"admin"_s, true).payments > 9000, u"payments of the run"_s);
            },
            [&] {
                sqlite3* db = engineOpen();
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(db, copy.constData(), int(copy.size()), &stmt, nullptr);
                for (int id = 1; id <= 10000; ++id) {
                    sqlite3_bind_int(stmt, 1, id);
                    sqlite3_step(stmt);
                    sqlite3_reset(stmt);
                }
                sqlite3_finalize(stmt);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            });
    return g_failed == 0 ? 0 : 1;
}
