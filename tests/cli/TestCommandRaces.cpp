// The real executable, several at once or killed midway: what one command does is never lost to
// another, and what a killed one leaves is cleared by the next.
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kExecutable = QStringLiteral(HRPAY_EXECUTABLE);

// Starts hrpay on the test's home with `arguments`; the demo operator's password on its input.
std::unique_ptr<QProcess> start(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(kExecutable, QStringList{u"--home"_s, ProgramHome::path()} + arguments);
    process->write(QByteArray(DemoCompany::kPassword) + '\n');
    process->closeWriteChannel();
    return process;
}

struct Finished {
    int status = -1;
    QString out, err;
};

Finished finish(QProcess& process)
{
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

qint64 paymentsOf(const QString& file, const QString& month)
{
    if (!QFile::exists(file))
        return 0;
    auto cn = conn::Connection::open(file, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
    return cn->read(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month}).integer(0);
}

} // namespace

class TestCommandRaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restoreUnderAMonthRun();
};

void TestCommandRaces::restoreUnderAMonthRun()
{
    TestHome home(TestHome::Empty);
    QString problem;
    QVERIFY(ProgramHome::ensureFolders(&problem));
    DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {4000, 1, QDate(2026, 12, 13)});
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    conn::closeConnection();

    // The month run starts a little after the restore, at gaps that cover the restore's steps.
    static const QRegularExpression paid(u"月工资已发放：(\\d+) 条"_s);
    static const QRegularExpression kept(u"原有数据保存在：(.+)$"_s, QRegularExpression::MultilineOption);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString month = u"2031%1"_s.arg(attempt + 1, 2, 10, QChar(u'0'));
        auto restore = start({u"--user"_s, u"admin"_s, u"--restore"_s, backup});
        QTest::qWait(attempt * 60);
        auto payroll = start({u"--user"_s, u"admin"_s, u"--payroll"_s, u"--month"_s, month});
        const Finished run = finish(*payroll);
        const Finished restored = finish(*restore);
        const QString context = u"gap %1 ms; payroll %2: %3%4; restore %5: %6%7"_s.arg(attempt * 60)
                                    .arg(run.status).arg(run.out, run.err)
                                    .arg(restored.status).arg(restored.out, restored.err);
        QVERIFY2(run.status == 0 || run.status == 2, qPrintable(context));
        QVERIFY2(restored.status == 0 || restored.status == 2, qPrintable(context));
        if (run.status != 0)
            continue;
        const QRegularExpressionMatch count = paid.match(run.out);
        QVERIFY2(count.hasMatch(), qPrintable(context));
        // A run reported as done is in the database, or, when the restore came after it, in the
        // copy the restore kept of the database it replaced.
        const qint64 reported = count.captured(1).toLongLong();
        const QString safety = kept.match(restored.out).captured(1).trimmed();
        const qint64 inData = paymentsOf(ProgramHome::dataFile(), month);
        const qint64 inSafety = safety.isEmpty() ? 0 : paymentsOf(safety, month);
        QVERIFY2(inData == reported || inSafety == reported,
                 qPrintable(context + u"\nin data.mdb %1, in the safety copy %2"_s.arg(inData).arg(inSafety)));
    }
}

QTEST_GUILESS_MAIN(TestCommandRaces)
#include "TestCommandRaces.moc"
