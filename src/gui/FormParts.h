#pragma once

#include <QString>
#include <QStyle>
#include <QtGlobal>

#include <functional>

class QAbstractItemModel;
class QColor;
class QDate;
class QDialog;
class QIcon;
class QSize;

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTableView;
class QToolBar;
class QWidget;

// Pieces that several dialogs share.
namespace FormParts {

// Names the dialog, gives it its caption and, when `size` is valid, a fixed size, and takes the
// main window's icon.
void setUpDialog(QDialog* dialog, const QString& objectName, const QString& caption, const QSize& size);

// The free area of the screen the window opens on; invalid without a screen.
QSize availableScreenSize(const QWidget* window);
// Gives the dialog the fixed size `preferred`, but no larger than `available` (when valid) less room
// for the window frame, so that its buttons stay on the screen; what no longer fits must scroll.
void fixSizeWithin(QDialog* dialog, const QSize& preferred, const QSize& available);
// Keeps a dialog whose content can be larger than the screen on it: when its natural size does not
// fit the free area of its screen, `body` (the whole content when null) moves into a scroll area
// and the dialog takes the size that fits, so what lies outside the body (a toolbar) stays in reach
// and the rest scrolls. Returns the scroll area, or null when everything fits as it is.
QScrollArea* fitOnScreen(QDialog* dialog, QWidget* body = nullptr);
// Size hints of a window not yet shown can be stale (cached before its boxes were configured);
// this refreshes them so the window can be sized from them.
void refreshSizeHints(QWidget* window);

// Makes the label a strip showing a picture of the program (bg/...); a missing picture leaves a
// plain panel.
void showSidePicture(QLabel* strip, const QString& asset, int widthTwips);
// Makes the label a band in the highlight colour with white bold text.
void styleHeaderBand(QLabel* band);
// Makes the label the buddy of the control and gives the control the label's text as its
// screen-reader name (without the blanks used for spacing).
void labelFor(QLabel* label, QWidget* control);

// Shows a busy notice over a window while a long load or export runs, painted before the work
// starts, and hides it again on every path out.
class BusyNotice final {
    Q_DISABLE_COPY_MOVE(BusyNotice)
public:
    explicit BusyNotice(QWidget* panel);
    ~BusyNotice();

private:
    QWidget* m_panel;
};

// Adds a toolbar button named `objectName` (so tests and scripts find it by name) that runs `run`
// when clicked, for as long as the toolbar lives.
QAction* addToolButton(QToolBar* bar, const QString& objectName, const QIcon& icon, const QString& caption,
                       const std::function<void()>& run);
// The same with one of the style's standard icons.
QAction* addToolButton(QToolBar* bar, const QString& objectName, QStyle::StandardPixmap icon, const QString& caption,
                       const std::function<void()>& run);
// Names a window of its own beside the main window, gives it its caption, the main window's icon
// and its starting size.
void setUpWindow(QWidget* window, const QString& objectName, const QString& caption, const QWidget* mainWindow,
                 const QSize& size);
// A window's or dialog's toolbar, named "toolbar", its captions under the icons.
QToolBar* captionedToolbar(QWidget* parent);

// A 年度 box for four digits holding the year of `today`, `label`'s buddy and named by it.
QLineEdit* yearEdit(QLabel* label, const QDate& today, QWidget* parent);
// A grid of `model` that shows and does not edit, without row numbers.
QTableView* readOnlyGrid(QAbstractItemModel* model, const QString& objectName, const QString& accessibleName,
                         QWidget* parent);

// An icon drawn as a coloured dot, for list rows.
QIcon dotIcon(const QColor& colour);

} // namespace FormParts
