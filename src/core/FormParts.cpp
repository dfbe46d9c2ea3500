/*
 * Provides small helpers that several dialogs share to build and dress their widgets: the window
 * setup, a side picture, a coloured header band, label-to-control links, a busy panel and a round
 * colour icon. Each helper works on the widgets passed in and keeps no state of its own, apart
 * from the panel a BusyNotice holds.
 */
#include "FormParts.h"

#include "ProgramHome.h"
#include "Twips.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace FormParts {

void setUpDialog(QDialog* dialog, const QString& objectName, const QString& caption, const QSize& size)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    // A default QSize is invalid, so passing one leaves the dialog resizable instead of fixed.
    if (size.isValid())
        dialog->setFixedSize(size);
    // The icon is taken from the owner's top-level window, so dialogs show the main window's icon;
    // a dialog without a parent keeps its own.
    if (QWidget* owner = dialog->parentWidget())
        dialog->setWindowIcon(owner->window()->windowIcon());
}

QLabel* sidePicture(QWidget* parent, const QString& asset, int widthTwips)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(u"Picture1"_s);
    // The width is given in twips and converted to pixels by twips().
    picture->setFixedWidth(twips(widthTwips));
    picture->setScaledContents(true);
    const QPixmap pixmap(ProgramHome::asset(asset));
    // A picture that fails to load leaves a panel in the palette's mid colour instead of an empty
    // gap.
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
    // Spaces and the '&' mnemonic marker are stripped from the spoken name, e.g. "姓 名(&N)" becomes
    // "姓名(N)".
    control->setAccessibleName(QString(label->text()).remove(u' ').remove(u'&'));
}

// Shows the panel on top and repaints it at once, then processes pending non-input events so it
// appears before the caller's blocking work; the destructor hides it again, so the panel lives
// exactly as long as the object.
BusyNotice::BusyNotice(QWidget* panel) : m_panel(panel)
{
    m_panel->raise();
    m_panel->show();
    m_panel->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyNotice::~BusyNotice()
{
    m_panel->hide();
}

QIcon dotIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    // A 9-pixel circle at 3.5 sits centred in the 16-pixel square with its edge on half pixels,
    // which keeps the antialiased outline crisp; the outline is the fill colour darkened.
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pixmap);
}

} // namespace FormParts
