#include "core/archive/ArchiveText.h"

#include "core/FileCopy.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ArchiveText {

QString normaliseDate(const QString& typed)
{
    static const QRegularExpression forms[] = {
        QRegularExpression(uR"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$)"_s),
        QRegularExpression(uR"(^(\d{4})年(\d{1,2})月(\d{1,2})日?$)"_s),
        QRegularExpression(uR"(^(\d{4})(\d{2})(\d{2})$)"_s),
    };
    const QString text = typed.trimmed();
    for (const QRegularExpression& form : forms) {
        const QRegularExpressionMatch match = form.match(text);
        if (!match.hasMatch())
            continue;
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        return date.isValid() && date.year() > 0 ? date.toString(u"yyyy-MM-dd"_s) : QString();
    }
    return {};
}

QString photoFileName(const QString& number, const QString& name)
{
    return FileCopy::safeFileName(number + name) + u".jpg"_s;
}

} // namespace ArchiveText
