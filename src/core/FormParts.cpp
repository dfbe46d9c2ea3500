#include "FormParts.h"

#include "ProgramHome.h"
#include "Twips.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace FormParts {

QLabel* sidePicture(QWidget* parent, const QString& asset, int widthTwips)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(u"Picture1"_s);
    picture->setFixedWidth(twips(widthTwips));
    picture->setScaledContents(true);
    const QPixmap pixmap(ProgramHome::asset(asset));
    if (pixmap.isNull())
        picture->setStyleSheet(u"background: palette(mid);"_s);
    else
        picture->setPixmap(pixmap);
    return picture;
}

QLabel* headerBand(QWidget* parent, const QString& text)
{
    auto* band = new QLabel(text, parent);
    band->setObjectName(u"Picture1"_s);
    band->setStyleSheet(u"background: palette(highlight); color: white; font-weight: bold; padding: 6px;"_s);
    return band;
}

void labelFor(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    control->setAccessibleName(QString(label->text()).remove(u' ').remove(u'&'));
}

} // namespace FormParts
