/*
 * Turns typed dates in dashed, slashed, dotted, 年月日 or eight-digit form into yyyy-MM-dd text, and
 * builds a photo file name from a staff number and name through FileCopy::safeFileName.
 */
#include "core/archive/ArchiveText.h"

#include "core/FileCopy.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ArchiveText {

QString normaliseDate(const QString& typed)
{
    // The forms are tried in order and the first that matches decides; the eight-digit form needs
    // a four-digit year, so six bare digits match none and give empty text.
    static const QRegularExpression forms[] = {
        QRegularExpression(uR"(^(\d{4}|\d{2})[-/.](\d{1,2})[-/.](\d{1,2})$)"_s),
        QRegularExpression(uR"(^(\d{4}|\d{2})年(\d{1,2})月(\d{1,2})日?$)"_s),
        QRegularExpression(uR"(^(\d{4})(\d{2})(\d{2})$)"_s),
    };
    // A Chinese input method types full-width digits and punctuation: read them as their ASCII forms.
    QString text = typed.trimmed();
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = u' ';
    }
    text = text.trimmed();
    for (const QRegularExpression& form : forms) {
        const QRegularExpressionMatch match = form.match(text);
        if (!match.hasMatch())
            continue;
        int year = match.captured(1).toInt();
        // Example: a two-digit year 07 becomes 2007 and 45 becomes 1945; the three parts must then
        // form a real day, or the result is empty.
        if (match.captured(1).size() == 2) // the window desktop date parsing uses: 00–29 → 20xx, 30–99 → 19xx
            year += year < 30 ? 2000 : 1900;
        const QDate date(year, match.captured(2).toInt(), match.captured(3).toInt());
        return date.isValid() && date.year() > 0 ? date.toString(u"yyyy-MM-dd"_s) : QString();
    }
    return {};
}

QString photoFileName(const QString& number, const QString& name)
{
    return FileCopy::safeFileName(number + name) + u".jpg"_s;
}

} // namespace ArchiveText
