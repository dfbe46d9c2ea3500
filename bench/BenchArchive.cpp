// Speed of the things that must stay quick with a large company. Not part of the tests:
//   hrpay --home H --init-demo --employees 100000 --months 10
//   cmake --build build --target hrpay_bench && HRPAY_BENCH_HOME=H build/bench/hrpay_bench
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "export/ArchiveExport.h"
#include "export/WorkbookTemplate.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class BenchArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString home = qEnvironmentVariable("HRPAY_BENCH_HOME");
        if (home.isEmpty())
            QSKIP("set HRPAY_BENCH_HOME to the program home of a demo company");
        ProgramHome::setPath(home);
        conn::Session warm; // the key is derived once per process
    }
    void openAndClose()
    {
        QBENCHMARK {
            conn::Session cn;
        }
    }
    void listEveryone()
    {
        qsizetype rows = 0;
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
        QBENCHMARK_ONCE {
            ArchiveExport::write(u"全部"_s, dir.filePath(u"all.xlsx"_s), QDateTime::currentDateTime());
        }
    }
};

QTEST_GUILESS_MAIN(BenchArchive)
#include "BenchArchive.moc"
