/*
 * Validates resident identity numbers and builds new ones. check trims the input and sorts it into
 * empty, 15-digit old format, wrong length or 18-character form. An 18-character number has its
 * characters and its check character tested. readBirthAndSex then reads the birth date and sex
 * digit and compares them with the archive's values, adding each disagreement to Check::problems.
 * make assembles the first 17 digits and appends the result of checkCharacter.
 */
#include "core/archive/IdentityNumber.h"

using namespace Qt::StringLiterals;

namespace IdentityNumber {
namespace {

bool allDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

QString dayText(const QDate& day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

// The date of yyyymmdd digits, invalid when there is no such day or it lies before 1900.
QDate dateOf(QStringView digits)
{
    // A month of 13 or a day past the month's end gives an invalid QDate, which is returned as is;
    // so is any year before 1900.
    const QDate day(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    return day.isValid() && day.year() >= 1900 ? day : QDate();
}

// A day written yyyy-MM-dd, as the archive keeps it; invalid for any other form.
QDate archivedDay(QStringView text)
{
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-' || !allDigits(text.left(4)) ||
        !allDigits(text.mid(5, 2)) || !allDigits(text.mid(8, 2)))
        return {};
    return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
}

// The date of birth and the sex digit, once the number's form is known, compared with the archive.
void readBirthAndSex(Check& c, QStringView birthDigits, QChar sexDigit, const QString& birthDate,
                     const QString& sex)
{
    c.birth = dateOf(birthDigits);
    // An odd sex digit gives 男 and an even one 女; callers pass this only after its digits have
    // passed allDigits.
    c.sex = sexDigit.digitValue() % 2 == 1 ? u"男"_s : u"女"_s;
    if (!c.birth.isValid())
        c.problems << u"号码中的出生日期“%1”不是真实的日期"_s.arg(birthDigits);
    const QString archiveBirth = birthDate.trimmed();
    // An empty archive date is not compared, and a malformed one is reported instead of compared.
    // A mismatch is reported only when the number's own date is real.
    if (!archiveBirth.isEmpty()) {
        const QDate archived = archivedDay(archiveBirth);
        if (!archived.isValid())
            c.problems << u"档案的出生日期“%1”不是有效日期，无法核对"_s.arg(archiveBirth);
        else if (c.birth.isValid() && c.birth != archived)
            c.problems << u"号码中的出生日期 %1 与档案的出生日期 %2 不符"_s.arg(dayText(c.birth), archiveBirth);
    }
    const QString archiveSex = sex.trimmed();
    if ((archiveSex == u"男"_s || archiveSex == u"女"_s) && archiveSex != c.sex)
        c.problems << u"号码的性别码为%1，与档案的性别“%2”不符"_s.arg(c.sex, archiveSex);
}

} // namespace

QChar checkCharacter(QStringView first17)
{
    static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char16_t characters[] = u"10X98765432";
    if (first17.size() != 17 || !allDigits(first17))
        return {};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += first17.at(i).digitValue() * weights[i];
    // Example: a weighted sum of 100 gives 100 % 11 = 1, which selects '0' from the table.
    return QChar(characters[sum % 11]);
}

Check check(const QString& input, const QString& birthDate, const QString& sex)
{
    Check c;
    c.number = input.trimmed();
    // Only an 18-character number has its final x upper-cased; a 15-character one ending in x
    // fails the digit test and is reported by its length.
    if (c.number.size() == 18 && c.number.back() == u'x')
        c.number.back() = u'X';
    const QStringView number(c.number);
    if (number.isEmpty()) {
        c.problems << u"证件号码为空"_s;
        return c;
    }
    if (number.size() == 15 && allDigits(number)) {
        c.oldFormat = true;
        c.problems << u"15位旧号码，申报前应换成18位号码"_s;
        // Old numbers hold a two-digit year at positions 6–11, so "19" is put in front; the last
        // digit, at position 14, is the sex digit.
        readBirthAndSex(c, QString(u"19"_s + number.mid(6, 6)), number.at(14), birthDate, sex);
        return c;
    }
    if (number.size() != 18) {
        c.problems << u"号码应为18位，现为%1位"_s.arg(number.size());
        return c;
    }
    const QStringView first17 = number.left(17);
    const QChar last = number.at(17);
    bool wellFormed = true;
    if (!allDigits(first17)) {
        c.problems << u"号码前17位应全为数字"_s;
        wellFormed = false;
    }
    if ((last < u'0' || last > u'9') && last != u'X') {
        c.problems << u"号码第18位应为数字或X"_s;
        wellFormed = false;
    }
    // Malformed characters end the check before the check character is computed, since
    // checkCharacter would return a null QChar.
    if (!wellFormed)
        return c;
    const QChar expected = checkCharacter(first17);
    if (last != expected) {
        c.problems << u"校验码不对：第18位应为%1，现为%2"_s.arg(QString(expected), QString(last));
        // A wrong check character still lets the birth date and sex be compared, but it withholds
        // the document type.
        wellFormed = false;
    }
    readBirthAndSex(c, first17.mid(6, 8), first17.at(16), birthDate, sex);
    if (wellFormed && c.birth.isValid())
        c.documentType = u"居民身份证"_s;
    return c;
}

QString make(const QString& region, const QDate& birth, int sequence, bool male)
{
    if (region.size() != 6 || !allDigits(region) || !birth.isValid() || birth.year() < 1900 || birth.year() > 2099 ||
        sequence < 0 || sequence > 499)
        return {};
    const QString first17 = region + birth.toString(u"yyyyMMdd"_s) +
                            QString::number(sequence * 2 + (male ? 1 : 0)).rightJustified(3, u'0');
    return first17 + checkCharacter(first17);
}

} // namespace IdentityNumber
