#include "gui/archive/EmployeeBrowser.h"

#include "core/AppInfo.h"
#include "core/TextTableModel.h"
#include "core/archive/ArchiveDb.h"
#include "export/ArchiveExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"
#include "gui/archive/EmployeeEditor.h"
#include "gui/archive/SubRecordDialog.h"
#include "gui/organisation/OrgTree.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kAll = u"全部"_s;
// List column widths in twips; 0 hides the key column, -1 keeps the default.
const int kWidths[] = {1200, 0, -1, 600, 1000, 1000, -1, -1, 1000, -1, -1, -1, -1, -1, -1, -1, -1};
} // namespace

EmployeeBrowser::EmployeeBrowser(const Operator& who, QWidget* parent) : QWidget(parent), m_operator(who)
{
    setObjectName(u"EmployeeBrowser"_s);
    setWindowTitle(appTitle());
    setAttribute(Qt::WA_DeleteOnClose);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogNewFolder), u"新增职工"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DirHomeIcon), u"家庭成员"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogContentsView), u"个人简历"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogApplyButton), u"所获荣誉"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), u"导出Excel"_s);
    m_toolbar->addSeparator();
    connect(m_toolbar, &QToolBar::actionTriggered, this, &EmployeeBrowser::runToolbarButton);

    auto* filterBar = new QWidget(this);
    filterBar->setObjectName(u"filters"_s);
    m_gridLines = new QCheckBox(u"网格线"_s, filterBar);
    m_gridLines->setObjectName(u"gridLinesBox"_s);
    m_gridLines->setToolTip(u"显示\\关闭网格线"_s);
    m_gridLines->setChecked(true);
    m_typeFilter = new QComboBox(filterBar);
    m_typeFilter->setObjectName(u"typeFilter"_s);
    m_typeFilter->setToolTip(u"选择职工类型"_s);
    m_typeFilter->setAccessibleName(u"职工类型"_s);
    m_typeFilter->setMinimumContentsLength(8);
    auto* searchIcon = new QLabel(filterBar);
    searchIcon->setPixmap(s->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    searchIcon->setToolTip(u"搜索"_s);
    m_nameSearch = new QLineEdit(filterBar);
    m_nameSearch->setObjectName(u"nameSearch"_s);
    m_nameSearch->setToolTip(u"输入职工姓名"_s);
    m_nameSearch->setAccessibleName(u"职工姓名"_s);
    m_searchButton = new QPushButton(u"查"_s, filterBar);
    m_searchButton->setObjectName(u"searchButton"_s);
    auto* filterRow = new QHBoxLayout(filterBar);
    filterRow->setContentsMargins(0, 0, 16, 0);
    filterRow->addWidget(m_gridLines);
    filterRow->addWidget(m_typeFilter);
    filterRow->addWidget(searchIcon);
    filterRow->addWidget(m_nameSearch);
    filterRow->addWidget(m_searchButton);

    m_sidePanel = new QWidget(this);
    m_sidePanel->setObjectName(u"sidePanel"_s);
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
    auto counter = [this](const QString& name) {
        auto* label = new QLabel(m_sidePanel);
        label->setObjectName(name);
        label->setStyleSheet(u"font-weight: bold; color: #8b0000;"_s);
        return label;
    };
    m_totalCount = counter(u"totalCount"_s);
    m_listedCount = counter(u"listedCount"_s);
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
    auto* left = new QVBoxLayout(m_sidePanel);
    left->addWidget(heading(u"统计信息"_s));
    auto* total = new QHBoxLayout;
    total->addWidget(new QLabel(u"共有职工："_s, m_sidePanel));
    total->addWidget(m_totalCount, 1);
    left->addLayout(total);
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel(u"当前记录："_s, m_sidePanel));
    current->addWidget(m_listedCount, 1);
    left->addLayout(current);
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(heading(u"部门导航"_s));
    navigation->addStretch();
    navigation->addWidget(m_expandAll);
    left->addLayout(navigation);
    left->addWidget(shape);
    left->addWidget(m_orgTree, 1);

    m_model = new TextTableModel(ArchiveDb::listHeaders(), this);
    const QIcon male = FormParts::dotIcon(QColor(0x45, 0x7b, 0x9d));
    const QIcon female = FormParts::dotIcon(QColor(0xe6, 0x39, 0x46));
    m_model->setRoleProvider([male, female](const TextTableModel& model, int row, int column, int role) -> QVariant {
        if (role != Qt::DecorationRole || column != 0)
            return {};
        const QString sex = model.textAt(row, ArchiveDb::kListSexColumn);
        return sex == u"男"_s ? male : sex == u"女"_s ? female : QVariant();
    });
    m_list = new QTableView(this);
    m_list->setObjectName(u"employeeList"_s);
    m_list->setAccessibleName(u"职工列表"_s);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->setWordWrap(false);
    for (int column = 0; column < int(std::size(kWidths)); ++column) {
        if (kWidths[column] == 0)
            m_list->setColumnHidden(column, true);
        else if (kWidths[column] > 0)
            m_list->setColumnWidth(column, twips(kWidths[column]));
    }

    m_busyPanel = new QLabel(u"正在处理数据，请稍候......"_s, this);
    m_busyPanel->setObjectName(u"busyPanel"_s);
    m_busyPanel->setAlignment(Qt::AlignCenter);
    m_busyPanel->setFrameShape(QFrame::Box);
    m_busyPanel->setStyleSheet(u"background: #fffbe6; padding: 12px;"_s);
    m_busyPanel->setFixedSize(twipsSize(4200, 700));
    m_busyPanel->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(m_toolbar);
    top->addStretch();
    top->addWidget(filterBar);
    auto* body = new QHBoxLayout;
    body->addWidget(m_sidePanel);
    body->addWidget(m_list, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    connect(m_typeFilter, &QComboBox::activated, this, &EmployeeBrowser::filterByType);
    connect(m_searchButton, &QPushButton::clicked, this, &EmployeeBrowser::searchByName);
    connect(m_nameSearch, &QLineEdit::returnPressed, this, &EmployeeBrowser::searchByName);
    connect(m_orgTree, &QTreeWidget::itemClicked, this, &EmployeeBrowser::filterByNode);
    connect(m_orgTree, &QTreeWidget::itemActivated, this, &EmployeeBrowser::filterByNode);
    connect(m_list, &QTableView::activated, this, &EmployeeBrowser::openChosenEmployee);
    connect(m_gridLines, &QCheckBox::toggled, m_list, &QTableView::setShowGrid);
    connect(m_expandAll, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_orgTree->expandAll();
        else
            m_orgTree->collapseAll();
    });
}

bool EmployeeBrowser::load()
{
    try {
        m_totalCount->setText(QString::number(ArchiveDb::employeeCount()) + u" 人"_s);
        OrgTree::build(m_orgTree, m_operator.companyName);
        m_typeFilter->addItems(ArchiveDb::employeeTypes());
    } catch (const conn::DbError& e) {
        showFailure(e.message());
        return false;
    }
    m_typeFilter->addItem(kAll);
    m_typeFilter->setCurrentIndex(0);
    filterByType();
    return true;
}

void EmployeeBrowser::showFailure(const QString& message)
{
    Messages::warn(this, u"提示"_s, message);
}

void EmployeeBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_busyPanel->move((width() + m_sidePanel->width() - m_busyPanel->width()) / 2, height() / 2 - m_busyPanel->height());
}

void EmployeeBrowser::reloadList()
{
    const FormParts::BusyNotice busy(m_busyPanel);
    m_model->clear();
    try {
        m_model->setRows(ArchiveDb::loadList(m_query));
    } catch (const conn::DbError& e) {
        showFailure(e.message());
    }
    m_listedCount->setText(QString::number(m_model->rowCount()) + u" 人"_s);
}

void EmployeeBrowser::filterByType()
{
    m_query = ArchiveDb::listOfType(m_typeFilter->currentText());
    reloadList();
}

void EmployeeBrowser::searchByName()
{
    if (m_nameSearch->text().trimmed().isEmpty()) {
        showFailure(u"请输入要查找的职工姓名！"_s);
        m_nameSearch->setFocus();
        return;
    }
    m_query = ArchiveDb::listByName(m_nameSearch->text());
    reloadList();
}

void EmployeeBrowser::filterByNode(QTreeWidgetItem* node)
{
    const OrgFilter filter = OrgTree::resolveNode(node);
    if (filter.kind == OrgFilter::Ignored)
        return;
    const QString type = m_typeFilter->currentText() == kAll ? QString() : m_typeFilter->currentText();
    m_query = ArchiveDb::listByNode(filter, type);
    reloadList();
}

void EmployeeBrowser::openChosenEmployee()
{
    const QModelIndex current = m_list->currentIndex();
    if (m_model->rowCount() == 0 || !current.isValid())
        return;
    openEditor(m_model->keyAt(current.row()));
}

void EmployeeBrowser::openEditor(qint64 employeeId)
{
    EmployeeEditor editor(m_operator, employeeId, this);
    connect(&editor, &EmployeeEditor::employeesChanged, this, &EmployeeBrowser::reloadList);
    if (editor.load())
        editor.exec();
}

void EmployeeBrowser::runToolbarButton(QAction* button)
{
    switch (m_toolbar->actions().indexOf(button) + 1) {
    case 2:
        openEditor(0);
        break;
    case 3: {
        SubRecordDialog dialog(SubRecordKind::family(), this);
        dialog.exec();
        break;
    }
    case 4: {
        SubRecordDialog dialog(SubRecordKind::resume(), this);
        dialog.exec();
        break;
    }
    case 5: {
        SubRecordDialog dialog(SubRecordKind::honours(), this);
        dialog.exec();
        break;
    }
    case 6:
        exportToExcel();
        break;
    default:
        break;
    }
}

void EmployeeBrowser::exportToExcel()
{
    const QString type = m_typeFilter->currentText();
    const QDateTime now = QDateTime::currentDateTime();
    QString path;
    try {
        const FormParts::BusyNotice busy(m_busyPanel);
        path = Workbook::newExportPath(ArchiveExport::baseName(type), now);
        ArchiveExport::write(type, path, now);
    } catch (const AppError& e) {
        showFailure(u"导出失败："_s + e.message());
        return;
    }
    showWorkbook(this, path);
}
