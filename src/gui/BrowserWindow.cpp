/*
 * Lays out the window shared by the browsers and drives its list. The constructor builds the
 * toolbar, filter bar, side panel and table, then wires the filters to the pure virtual slots that
 * subclasses supply. showQuery stores a statement, and reloadList runs it through the subclass's
 * loadRows after first reading a version text for each shown table. On activation,
 * refreshIfChanged reads those versions again and, if any differ, reloads and returns to the
 * earlier current row by its key. fitToolbar and resizeEvent keep the toolbar, the filters and the
 * busy notice placed for the current width.
 */
#include "gui/BrowserWindow.h"

#include "core/AppInfo.h"
#include "core/TextTableModel.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/organisation/OrgTree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

BrowserWindow::BrowserWindow(const Operator& who, const QString& objectName, const QList<Counter>& counters,
                             const QStringList& headers, QWidget* parent)
    : QWidget(parent), m_operator(who)
{
    setObjectName(objectName);
    setWindowTitle(appTitle());
    setAttribute(Qt::WA_DeleteOnClose);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The builders must run before the layout below, which places the widgets they create.
    // buildList also creates the busy panel, which is kept out of every layout.
    buildFilterBar();
    buildSidePanel(counters);
    buildList(headers);

    m_top = new QGridLayout;
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(0);
    m_top->addWidget(m_toolbar, 0, 0);
    // Row 0, column 1 is the one-row place; fitToolbar may move the filters to row 1.
    m_top->addWidget(m_filterBar, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    m_top->setColumnStretch(0, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(m_sidePanel);
    body->addWidget(m_list, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_top);
    layout->addLayout(body, 1);

    connect(m_searchButton, &QPushButton::clicked, this, &BrowserWindow::searchByName);
    connect(m_nameSearch, &QLineEdit::returnPressed, this, &BrowserWindow::searchByName);
    // A click and an activation (Enter or double-click) on a node both filter the list by that
    // node.
    connect(m_orgTree, &QTreeWidget::itemClicked, this, &BrowserWindow::filterByNode);
    connect(m_orgTree, &QTreeWidget::itemActivated, this, &BrowserWindow::filterByNode);
    // Activation is the double-click (and Enter): one opening per double-click.
    connect(m_list, &QTableView::activated, this, &BrowserWindow::openChosenRow);
    // The box starts checked, which matches the table's default of showing its grid.
    connect(m_gridLines, &QCheckBox::toggled, m_list, &QTableView::setShowGrid);
    connect(m_expandAll, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_orgTree->expandAll();
        else
            m_orgTree->collapseAll();
    });
}

// Grid lines, the choice box and the name search, at the toolbar's right.
void BrowserWindow::buildFilterBar()
{
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(u"filters"_s);
    m_gridLines = new QCheckBox(u"网格线"_s, m_filterBar);
    m_gridLines->setObjectName(u"gridLinesBox"_s);
    m_gridLines->setToolTip(u"显示\\关闭网格线"_s);
    m_gridLines->setChecked(true);
    m_choice = new QComboBox(m_filterBar);
    m_choice->setMinimumContentsLength(8);
    auto* searchIcon = new QLabel(m_filterBar);
    searchIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    searchIcon->setToolTip(u"搜索"_s);
    m_nameSearch = new QLineEdit(m_filterBar);
    m_nameSearch->setObjectName(u"nameSearch"_s);
    m_nameSearch->setToolTip(u"输入职工姓名"_s);
    m_nameSearch->setAccessibleName(u"职工姓名"_s);
    m_searchButton = new QPushButton(u"查"_s, m_filterBar);
    m_searchButton->setObjectName(u"searchButton"_s);
    auto* filterRow = new QHBoxLayout(m_filterBar);
    filterRow->setContentsMargins(0, 0, 16, 0);
    filterRow->addWidget(m_gridLines);
    filterRow->addWidget(m_choice);
    filterRow->addWidget(searchIcon);
    filterRow->addWidget(m_nameSearch);
    filterRow->addWidget(m_searchButton);
}

// The counters over the organisation tree.
void BrowserWindow::buildSidePanel(const QList<Counter>& counters)
{
    m_sidePanel = new QWidget(this);
    m_sidePanel->setObjectName(u"sidePanel"_s);
    // Fixed width: resizeEvent uses it to centre the busy notice over the list alone.
    m_sidePanel->setFixedWidth(twips(2820));
    m_sidePanel->setAutoFillBackground(true);
    QPalette white = m_sidePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_sidePanel->setPalette(white);
    auto heading = [this](const QString& text) {
        auto* label = new QLabel(text, m_sidePanel);
        label->setStyleSheet(u"font-weight: bold;"_s);
        return label;
    };
    auto* left = new QVBoxLayout(m_sidePanel);
    left->addWidget(heading(u"统计信息"_s));
    // One bold value label per counter, in the given order. reloadList writes the row count into
    // the last one, so at least one counter is needed.
    for (const Counter& counter : counters) {
        auto* value = new QLabel(m_sidePanel);
        value->setObjectName(counter.objectName);
        value->setStyleSheet(u"font-weight: bold; color: #8b0000;"_s);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(counter.caption, m_sidePanel));
        row->addWidget(value, 1);
        left->addLayout(row);
        m_counters << value;
    }
    m_expandAll = new QCheckBox(m_sidePanel);
    m_expandAll->setObjectName(u"expandAllBox"_s);
    m_expandAll->setAccessibleName(u"展开全部部门"_s);
    m_expandAll->setToolTip(u"展开或折叠全部部门"_s);
    m_orgTree = new QTreeWidget(m_sidePanel);
    m_orgTree->setObjectName(u"orgTree"_s);
    m_orgTree->setHeaderHidden(true);
    m_orgTree->setAccessibleName(u"部门导航"_s);
    auto* shape = new QFrame(m_sidePanel);
    shape->setFrameShape(QFrame::HLine);
    shape->setStyleSheet(u"color: #c0c0c0;"_s);
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(heading(u"部门导航"_s));
    navigation->addStretch();
    navigation->addWidget(m_expandAll);
    left->addLayout(navigation);
    left->addWidget(shape);
    left->addWidget(m_orgTree, 1);
}

// The list of rows and the busy notice laid over it while it loads.
void BrowserWindow::buildList(const QStringList& headers)
{
    m_model = new TextTableModel(headers, this);
    m_list = new QTableView(this);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of the font's height plus 6 pixels, with word wrap off, keep every row the same
    // size.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->setWordWrap(false);

    // A child of the window rather than the table, and in no layout: resizeEvent moves it by hand.
    m_busyPanel = new QLabel(u"正在处理数据，请稍候......"_s, this);
    m_busyPanel->setObjectName(u"busyPanel"_s);
    m_busyPanel->setAlignment(Qt::AlignCenter);
    m_busyPanel->setFrameShape(QFrame::Box);
    m_busyPanel->setStyleSheet(u"background: #fffbe6; padding: 12px;"_s);
    m_busyPanel->setFixedSize(twipsSize(4200, 700));
    m_busyPanel->hide();
}

QAction* BrowserWindow::addCommand(const QString& objectName, QStyle::StandardPixmap icon, const QString& caption,
                                   const std::function<void()>& run)
{
    return FormParts::addToolButton(m_toolbar, objectName, style()->standardIcon(icon), caption, run);
}

void BrowserWindow::buildOrgTree()
{
    m_orgTree->clear();
    OrgTree::build(m_orgTree);
}

void BrowserWindow::refreshOrgTree()
{
    // The expand-all box is reapplied only when the rebuild succeeded, so the new tree matches the
    // box.
    if (!Messages::attempt(this, [&] { buildOrgTree(); }))
        return;
    if (m_expandAll->isChecked())
        m_orgTree->expandAll();
}

void BrowserWindow::showCompanyName(const QString& name)
{
    OrgTree::renameCompany(m_orgTree, name);
}

void BrowserWindow::setColumnWidths(const QList<int>& widthsTwips)
{
    // Example: {0, 1440, -1} hides column 0, sets column 1 to twips(1440) and leaves column 2 as
    // it is. A width above 0 does not unhide an already hidden column.
    for (int column = 0; column < widthsTwips.size(); ++column) {
        if (widthsTwips.at(column) == 0)
            m_list->setColumnHidden(column, true);
        else if (widthsTwips.at(column) > 0)
            m_list->setColumnWidth(column, twips(widthsTwips.at(column)));
    }
}

void BrowserWindow::showFailure(const QString& message)
{
    Messages::warn(this, u"提示"_s, message);
}

void BrowserWindow::fitToolbar()
{
    // Every command stays reachable on a narrow or magnified screen: the filters move to a second
    // row, and when the buttons still do not fit they show their icons only, their captions as
    // tooltips, rather than hiding behind the toolbar's overflow arrow.
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The style was reset to text under icons before measuring, so a window that has grown back
    // shows captions again.
    const int buttons = m_toolbar->sizeHint().width();
    const bool oneRow = buttons + m_filterBar->sizeHint().width() <= width();
    // A widget sits in the grid only once, so it is taken out before being placed again.
    m_top->removeWidget(m_filterBar);
    if (oneRow)
        m_top->addWidget(m_filterBar, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    else
        m_top->addWidget(m_filterBar, 1, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    // Example: at width 800, buttons of 600 and filters of 300 give two rows with captions;
    // buttons of 900 would also switch to icons only.
    if (buttons > width())
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void BrowserWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToolbar();
    // Example: width 1000, side panel 200 and notice 300 give x = 450, centred over the list's 800
    // pixels. Height 600 and notice 50 give y = 250, which puts the notice's bottom at the middle.
    m_busyPanel->move((width() + m_sidePanel->width() - m_busyPanel->width()) / 2, height() / 2 - m_busyPanel->height());
}

void BrowserWindow::showQuery(const conn::Query& query)
{
    // Kept so that reloadList and refreshIfChanged run the same statement again.
    m_query = query;
    reloadList();
}

void BrowserWindow::reloadList()
{
    const FormParts::BusyNotice busy(m_busyPanel);
    // Cleared first: if loading fails, the list stays empty and the count shows 0.
    m_model->clear();
    Messages::attempt(this, [&] {
        // One connection for both (the list's reading shares it). Read first: a change made
        // meanwhile shows as a change at the next activation.
        const conn::Session cn;
        m_shownVersions = shownVersions(shownTables());
        m_model->setRows(loadRows(m_query));
    });
    m_counters.last()->setText(countText(m_model->rowCount()));
}

QStringList BrowserWindow::shownVersions(const QStringList& tables)
{
    QStringList versions;
    conn::Session cn;
    const QString check = cn->dialect().changeCheck();
    if (check.isEmpty())
        return versions; // the embedded engine: only this program changes the data
    // One version text per table, in shownTables order, so the two lists compare element by
    // element.
    for (const QString& table : tables)
        versions << cn->text(check, {table});
    return versions;
}

void BrowserWindow::refreshIfChanged()
{
    // The join is also empty when shownTables is empty or every version text is empty, and then
    // nothing is checked.
    if (m_shownVersions.join(QString()).isEmpty())
        return; // the embedded engine: only this program changes the data
    QStringList versions;
    try {
        versions = shownVersions(shownTables());
    } catch (const AppError&) {
        // Said when the clerk next works with the list: a message here would come back with every
        // activation its own closing causes.
        return;
    }
    if (versions == m_shownVersions)
        return;
    // An invalid current index has column -1, so the column falls back to 0.
    const int column = std::max(m_list->currentIndex().column(), 0);
    // Taken before reloadAll replaces the rows. A key of 0 means there was no current row, and the
    // search below is skipped.
    const qint64 key = currentKey();
    reloadAll();
    for (int row = 0; key != 0 && row < m_model->rowCount(); ++row) {
        if (m_model->keyAt(row) == key) {
            m_list->setCurrentIndex(m_model->index(row, column));
            break;
        }
    }
}

void BrowserWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // After the event: the activation may come from a dialog of this window that is closing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !QApplication::activeModalWidget())
        QTimer::singleShot(0, this, &BrowserWindow::refreshIfChanged);
}

qint64 BrowserWindow::currentKey() const
{
    const QModelIndex current = m_list->currentIndex();
    // Returns 0 for an empty list or when there is no current row; refreshIfChanged reads 0 as no
    // row to restore.
    if (m_model->rowCount() == 0 || !current.isValid())
        return 0;
    return m_model->keyAt(current.row());
}

bool BrowserWindow::nameSearchIsEmpty()
{
    // Whitespace alone counts as empty. On true, the clerk has already been warned and the box
    // focused, so callers just stop.
    if (!m_nameSearch->text().trimmed().isEmpty())
        return false;
    showFailure(u"请输入要查找的职工姓名！"_s);
    m_nameSearch->setFocus();
    return true;
}
