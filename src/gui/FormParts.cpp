/*
 * Small helpers that the dialogs and windows share for naming, sizing, labelling and decorating
 * their parts. The sizing helpers work together: availableScreenSize gives the free area of the
 * screen, fixSizeWithin bounds a fixed size by it, and fitOnScreen first refreshes size hints and
 * then moves content too large for the screen into a scroll area. BusyNotice shows its panel in
 * the constructor and hides it in the destructor, so the notice covers exactly the lifetime of the
 * object. The other helpers create widgets under the given parent and return them.
 */
#include "gui/FormParts.h"

#include "core/ProgramHome.h"
#include "gui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QIcon>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace FormParts {

void setUpDialog(QDialog* dialog, const QString& objectName, const QString& caption, const QSize& size)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    if (size.isValid()) {
        dialog->setFixedSize(size);
        // A fixed-size dialog keeps only a title bar and a close button, so no maximise or
        // minimise button works against the fixed size.
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint);
    }
    // The icon comes from the owner's top-level window; a dialog without a parent keeps its
    // default icon.
    if (QWidget* owner = dialog->parentWidget())
        dialog->setWindowIcon(owner->window()->windowIcon());
}

QSize availableScreenSize(const QWidget* window)
{
    // The primary screen stands in while the widget is not yet on a screen. With no screen at all
    // the result is an invalid QSize, and callers then skip the bounding.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

// Example: preferred 900×700 on a free area of 1366×728 leaves room for 1350×680, so the dialog is
// fixed at 900×680.
void fixSizeWithin(QDialog* dialog, const QSize& preferred, const QSize& available)
{
    // Room for the title bar and the borders the window manager adds.
    dialog->setFixedSize(available.isValid() ? preferred.boundedTo(available - QSize(16, 48)) : preferred);
}

QScrollArea* fitOnScreen(QDialog* dialog, QWidget* body)
{
    // The hints must be fresh before they are read below, or a box configured after construction
    // would be measured at its old size.
    refreshSizeHints(dialog);
    const QSize available = availableScreenSize(dialog);
    const QSize room = available - QSize(16, 48); // the window manager's frame, as fixSizeWithin
    // A fixed size counts as the size the dialog needs.
    const QSize natural = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).expandedTo(dialog->minimumSize());
    // Example: natural 1000×900 with room 1350×680 is too tall, so the scroll area is built; with
    // no screen information nothing changes and null is returned.
    if (!available.isValid() || (natural.width() <= room.width() && natural.height() <= room.height()))
        return nullptr;
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"fitScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (body) {
        QLayout* holder = body->parentWidget() ? body->parentWidget()->layout() : nullptr;
        // When the body cannot be swapped into its parent's layout, the unused scroll area is
        // deleted and nothing has moved.
        if (!holder || !holder->replaceWidget(body, scroll, Qt::FindChildrenRecursively)) {
            delete scroll;
            return nullptr;
        }
    } else {
        // The dialog's layout, with every box in it, moves onto a page of the scroll area.
        auto* page = new QWidget;
        // Setting a layout that belongs to another widget moves it, and its widgets, to the page.
        // The dialog is left without a layout, so the new QVBoxLayout can be installed on it.
        page->setLayout(dialog->layout());
        body = page;
        auto* outer = new QVBoxLayout(dialog);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
    }
    scroll->setWidget(body);
    // A fixed size from setUpDialog or fixSizeWithin would stop the dialog from shrinking below
    // its content, which is what the scroll area exists for.
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Wide and tall enough for the body and its scroll bars, as far as the screen allows.
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: natural 1000×900 with a 16-pixel bar gives 1020×920, which is bounded to room
    // 1350×680, so the result is 1020×680.
    dialog->resize((natural + QSize(bar + 4, bar + 4)).boundedTo(room));
    return scroll;
}

void refreshSizeHints(QWidget* window)
{
    // Polishing applies the style first. updateGeometry on every child then drops the hints cached
    // before the boxes were configured.
    window->ensurePolished();
    for (QWidget* child : window->findChildren<QWidget*>())
        child->updateGeometry();
}

void showSidePicture(QLabel* strip, const QString& asset, int widthTwips)
{
    // The label stretches its picture to fill the fixed width and whatever height the layout gives
    // it.
    strip->setFixedWidth(twips(widthTwips));
    strip->setScaledContents(true);
    const QPixmap pixmap(ProgramHome::asset(asset));
    if (pixmap.isNull())
        strip->setStyleSheet(u"background: palette(mid);"_s);
    else
        strip->setPixmap(pixmap);
}

void styleHeaderBand(QLabel* band)
{
    band->setStyleSheet(u"background: palette(highlight); color: white; font-weight: bold; padding: 6px;"_s);
}

void labelFor(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    // Spaces and the '&' mnemonic marker are removed from the label text; for example "&Pay  day"
    // becomes "Payday".
    control->setAccessibleName(QString(label->text()).remove(u' ').remove(u'&'));
}

BusyNotice::BusyNotice(QWidget* panel) : m_panel(panel)
{
    // The panel is raised and painted, and then pending events except user input are processed, so
    // the notice is on screen before the caller blocks. Clicks and keystrokes wait until later.
    m_panel->raise();
    m_panel->show();
    m_panel->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyNotice::~BusyNotice()
{
    // The destructor hides the panel, so an early return or an exception out of the work still
    // removes the notice.
    m_panel->hide();
}

QAction* addToolButton(QToolBar* bar, const QString& objectName, const QIcon& icon, const QString& caption,
                       const std::function<void()>& run)
{
    QAction* action = bar->addAction(icon, caption);
    action->setObjectName(objectName);
    // An empty run adds a button that does nothing. The toolbar as context ends the connection
    // when the toolbar is destroyed.
    if (run)
        QObject::connect(action, &QAction::triggered, bar, run);
    return action;
}

QAction* addToolButton(QToolBar* bar, const QString& objectName, QStyle::StandardPixmap icon, const QString& caption,
                       const std::function<void()>& run)
{
    return addToolButton(bar, objectName, bar->style()->standardIcon(icon), caption, run);
}

void setUpWindow(QWidget* window, const QString& objectName, const QString& caption, const QWidget* mainWindow,
                 const QSize& size)
{
    window->setObjectName(objectName);
    window->setWindowTitle(caption);
    if (mainWindow)
        window->setWindowIcon(mainWindow->windowIcon());
    // Only a starting size: the window stays resizable, unlike setUpDialog's fixed size.
    window->resize(size);
}

QToolBar* captionedToolbar(QWidget* parent)
{
    auto* toolbar = new QToolBar(parent);
    toolbar->setObjectName(u"toolbar"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return toolbar;
}

QLineEdit* yearEdit(QLabel* label, const QDate& today, QWidget* parent)
{
    auto* edit = new QLineEdit(today.toString(u"yyyy"_s), parent);
    edit->setObjectName(u"yearEdit"_s);
    edit->setMaxLength(4);
    // The width fits five zeros plus 16 pixels of frame, a little more than the four digits
    // allowed.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u"00000"_s) + 16);
    label->setBuddy(edit);
    // Unlike labelFor, the label's text is used unchanged as the screen-reader name.
    edit->setAccessibleName(label->text());
    return edit;
}

QTableView* readOnlyGrid(QAbstractItemModel* model, const QString& objectName, const QString& accessibleName,
                         QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(objectName);
    grid->setAccessibleName(accessibleName);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}

QIcon dotIcon(const QColor& colour)
{
    // A 9-pixel circle starting at 3.5 is centred at 8 in the 16×16 pixmap. The half-pixel offset
    // keeps the antialiased pen edge sharp. The outline is the colour darkened by factor 130.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pixmap);
}

} // namespace FormParts
