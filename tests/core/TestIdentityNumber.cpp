// Identity numbers: the check character, the date of birth and the sex digit against the archive,
// 15-digit numbers, and the generator. 11010519491231002X is the worked example of the national
// standard for the numbers; the other check characters were summed by hand with the weights
// 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2 (e.g. 44010619900101123: 194 mod 11 = 7 → 5) and confirmed with a
// separate script.
#include "core/archive/IdentityNumber.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each data function feeds its rows to the slot of the same name without "_data": check_data to
// check and make_data to make. madeNumbersPass has no data rows and ties make to check.
class TestIdentityNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_data();
    void check();
    void make_data();
    void make();
    void madeNumbersPass();
};

// Each row gives a number, the archive's birth date and sex, and the exact problems expected, in
// order. documentType stays empty whenever the number's own form fails (length, characters, check
// character, date, old format). It is still set when only the comparison with the archive fails,
// as the birth, sex and unreadable-date rows show.
void TestIdentityNumber::check_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("birth"); // 出生日期 as the archive stores it
    QTest::addColumn<QString>("sex");   // 性别
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("documentType");
    QTest::addColumn<bool>("oldFormat");
    const QString id = u"居民身份证"_s;
    QTest::newRow("valid, woman") << u"11010519491231002X"_s << u"1949-12-31"_s << u"女"_s << QStringList{} << id
                                  << false;
    QTest::newRow("valid, man") << u"440106199001011235"_s << u"1990-01-01"_s << u"男"_s << QStringList{} << id
                                << false;
    // Surrounding blanks are ignored and a lower-case x counts as X; check() below expects the
    // stored number trimmed and upper-cased.
    QTest::newRow("small x, blanks") << u" 11010519491231002x "_s << u"1949-12-31"_s << u"女"_s << QStringList{}
                                     << id << false;
    // An empty birth and an empty sex skip the archive comparison, so only the number itself is
    // judged.
    QTest::newRow("nothing compared") << u"11010519491231002X"_s << QString() << QString() << QStringList{} << id
                                      << false;
    // 29 February 2000 exists (a leap year); 11010520000229002 sums to check character 1.
    QTest::newRow("leap day") << u"110105200002290021"_s << u"2000-02-29"_s << u"女"_s << QStringList{} << id << false;
    // 11010519491231002 sums to X, so a final 1 is reported with the expected character first and
    // the one found second.
    QTest::newRow("wrong check character")
        << u"110105194912310021"_s << u"1949-12-31"_s << u"女"_s << QStringList{u"校验码不对：第18位应为X，现为1"_s}
        << QString() << false;
    // 11010519490229002 has check character 9, but 1949 had no 29 February.
    QTest::newRow("no such day") << u"110105194902290029"_s << QString() << QString()
                                 << QStringList{u"号码中的出生日期“19490229”不是真实的日期"_s} << QString() << false;
    // The date in characters 7 to 14 is reported as yyyy-MM-dd beside the archive's date.
    QTest::newRow("birth differs from the archive")
        << u"11010519491231002X"_s << u"1950-01-01"_s << u"女"_s
        << QStringList{u"号码中的出生日期 1949-12-31 与档案的出生日期 1950-01-01 不符"_s} << id << false;
    // The 17th digit, 2 here, is even, which makes the number a woman's; an odd digit, like the 3
    // of 440106199001011235, is a man's.
    QTest::newRow("sex digit contradicts 性别") << u"11010519491231002X"_s << u"1949-12-31"_s << u"男"_s
                                              << QStringList{u"号码的性别码为女，与档案的性别“男”不符"_s} << id << false;
    // 11010519491231001 (sequence 001, a man) has check character 1.
    QTest::newRow("every problem at once")
        << u"110105194912310012"_s << u"1950-01-01"_s << u"女"_s
        << QStringList{u"校验码不对：第18位应为1，现为2"_s, u"号码中的出生日期 1949-12-31 与档案的出生日期 1950-01-01 不符"_s,
                       u"号码的性别码为男，与档案的性别“女”不符"_s}
        << QString() << false;
    // The archive's date must read as yyyy-MM-dd; with slashes the comparison is refused with its
    // own problem, and documentType stays set because the number is sound.
    QTest::newRow("archive birth unreadable")
        << u"11010519491231002X"_s << u"1949/12/31"_s << u"女"_s
        << QStringList{u"档案的出生日期“1949/12/31”不是有效日期，无法核对"_s} << id << false;
    // Fifteen digits carry no check character; the number is flagged as old format with no
    // documentType, and with 1949-12-31 and 女 nothing further is raised.
    QTest::newRow("15 digits") << u"110105491231002"_s << u"1949-12-31"_s << u"女"_s
                               << QStringList{u"15位旧号码，申报前应换成18位号码"_s} << QString() << true;
    // The same number against 男 shows that the sex digit, the final 2, is still compared: the
    // old-format note comes first, then the mismatch.
    QTest::newRow("15 digits, other sex")
        << u"110105491231002"_s << u"1949-12-31"_s << u"男"_s
        << QStringList{u"15位旧号码，申报前应换成18位号码"_s, u"号码的性别码为女，与档案的性别“男”不符"_s} << QString()
        << true;
    // With a wrong length only the length problem is given; the later checks are not reported.
    QTest::newRow("16 characters") << u"1101051949123100"_s << QString() << QString()
                                   << QStringList{u"号码应为18位，现为16位"_s} << QString() << false;
    QTest::newRow("a letter inside") << u"11010519491231A02X"_s << QString() << QString()
                                     << QStringList{u"号码前17位应全为数字"_s} << QString() << false;
    QTest::newRow("a letter at the end") << u"11010519491231002Y"_s << QString() << QString()
                                         << QStringList{u"号码第18位应为数字或X"_s} << QString() << false;
    // Full-width digits are not taken as digits, so they fail the rule for the first 17 characters
    // rather than being converted.
    QTest::newRow("full-width digits") << u"１１０１０５１９４９１２３１００２X"_s << QString() << QString()
                                       << QStringList{u"号码前17位应全为数字"_s} << QString() << false;
    // Blanks alone count as empty after trimming, a problem separate from the length message.
    QTest::newRow("empty") << u"  "_s << QString() << QString() << QStringList{u"证件号码为空"_s} << QString() << false;
}

// The problem list must match in content and order, and valid() must agree with an empty list. The
// normalised number is compared only for valid results.
void TestIdentityNumber::check()
{
    QFETCH(QString, number);
    QFETCH(QString, birth);
    QFETCH(QString, sex);
    QFETCH(QStringList, problems);
    QFETCH(QString, documentType);
    QFETCH(bool, oldFormat);
    const IdentityNumber::Check c = IdentityNumber::check(number, birth, sex);
    QCOMPARE(c.problems, problems);
    QCOMPARE(c.valid(), problems.isEmpty());
    QCOMPARE(c.documentType, documentType);
    QCOMPARE(c.oldFormat, oldFormat);
    if (c.valid())
        QCOMPARE(c.number, number.trimmed().toUpper());
}

// make builds the three-digit sequence code as 2 × sequence, plus 1 for a man. Women get even
// codes and men odd ones: sequence 1 gives 002 for a woman, 61 gives 123 for a man, and 2 gives
// 004.
void TestIdentityNumber::make_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<bool>("male");
    QTest::addColumn<QString>("number"); // empty: refused
    // Sequence 1 of the women: 顺序码 002, the standard's example.
    QTest::newRow("woman") << u"110105"_s << QDate(1949, 12, 31) << 1 << false << u"11010519491231002X"_s;
    // Sequence 61 of the men: 2 × 61 + 1 = 123.
    QTest::newRow("man") << u"440106"_s << QDate(1990, 1, 1) << 61 << true << u"440106199001011235"_s;
    // 31010419800515004: check character 1.
    QTest::newRow("even sequence digit") << u"310104"_s << QDate(1980, 5, 15) << 2 << false << u"310104198005150041"_s;
    // The region must be six digits: five digits or a letter make make return an empty string.
    QTest::newRow("short region") << u"11010"_s << QDate(1990, 1, 1) << 1 << true << QString();
    QTest::newRow("region with a letter") << u"11010A"_s << QDate(1990, 1, 1) << 1 << true << QString();
    // Sequence 500, where 2 × 500 would already need four digits, is refused like a negative one;
    // madeNumbersPass uses sequences 0 to 497.
    QTest::newRow("sequence too high") << u"110105"_s << QDate(1990, 1, 1) << 500 << true << QString();
    QTest::newRow("negative sequence") << u"110105"_s << QDate(1990, 1, 1) << -1 << true << QString();
    // A null date and a date before 1900 are refused as well.
    QTest::newRow("no date") << u"110105"_s << QDate() << 1 << true << QString();
    QTest::newRow("before 1900") << u"110105"_s << QDate(1899, 12, 31) << 1 << true << QString();
}

void TestIdentityNumber::make()
{
    QFETCH(QString, region);
    QFETCH(QDate, birth);
    QFETCH(int, sequence);
    QFETCH(bool, male);
    QFETCH(QString, number);
    QCOMPARE(IdentityNumber::make(region, birth, sequence, male), number);
}

void TestIdentityNumber::madeNumbersPass()
{
    // Every sequence of either sex, over dates across leap years and centuries, checks out against the
    // birth date and sex it was made from, and the sex digit differs between the two.
    for (const QDate& birth : {QDate(1900, 1, 1), QDate(1964, 2, 29), QDate(1999, 12, 31), QDate(2000, 2, 29)}) {
        // A step of 7 gives sequences 0, 7, … 497, that is 72 of them; with both sexes and four
        // dates, 576 numbers are made and checked.
        for (int sequence = 0; sequence < 500; sequence += 7) {
            for (const bool male : {true, false}) {
                const QString number = IdentityNumber::make(u"510107"_s, birth, sequence, male);
                const IdentityNumber::Check c =
                    IdentityNumber::check(number, birth.toString(u"yyyy-MM-dd"_s), male ? u"男"_s : u"女"_s);
                QVERIFY2(c.valid(), qPrintable(number + u' ' + c.problems.join(u'；')));
                // c.birth, the date read back from the number, must equal the date it was made
                // from, 29 February 1964 and 2000 included.
                QCOMPARE(c.birth, birth);
            }
        }
    }
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the moc include gives the
// meta-object code for a class declared in a .cpp.
QTEST_GUILESS_MAIN(TestIdentityNumber)
#include "TestIdentityNumber.moc"
