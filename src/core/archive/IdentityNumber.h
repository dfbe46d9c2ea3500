#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

// Resident identity numbers (居民身份证号码): 6 digits of region, 8 of birth date, 3 of sequence
// whose last is odd for men and even for women, and a check character by ISO 7064 MOD 11-2.
namespace IdentityNumber {

struct Check {
    QString number;       // as checked: blanks around it dropped, a final x as X
    QString documentType; // 居民身份证 for a well-formed 18-character number, otherwise empty
    QDate birth;          // the date of birth it holds, when that is a real date
    QString sex;          // 男 or 女 by its sex digit, when it has one
    bool oldFormat = false; // the 15-digit numbers issued before 1999, not accepted for filing
    QStringList problems; // each with a short reason; empty when it can be filed as it is

    bool valid() const { return problems.isEmpty(); }
};

// Checks `number` on its own and against the archive: `birthDate` as the archive stores 出生日期
// ("yyyy-MM-dd"; empty: not compared) and `sex` as its 性别 (男 or 女; anything else: not compared).
// Every problem found is listed.
Check check(const QString& number, const QString& birthDate = {}, const QString& sex = {});

// The check character of the first 17 digits (weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, sum
// mod 11 → 1 0 X 9 8 7 6 5 4 3 2); a null QChar unless given exactly 17 digits.
QChar checkCharacter(QStringView first17);

// A valid 18-character number: `region` (6 digits), `birth` (1900–2099), and `sequence` 0–499, the
// n-th number of that sex for the region and day (顺序码 2 × sequence, plus 1 for a man). Empty
// when an argument is out of range.
QString make(const QString& region, const QDate& birth, int sequence, bool male);

} // namespace IdentityNumber
