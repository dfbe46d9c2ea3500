/*
 * Builds the archive browser: a toolbar, a filter bar, a left panel with counts and a department
 * tree, and the employee list. The type combo, the name search and a tree click each set mSql and
 * call LoadEmployeeList. That function fills the model and shows the row count. load() has to
 * follow construction to fill the total, the tree and the types. Double-clicking a row opens
 * frmXZDA, whose recordsSaved signal clicks the hidden relay button to reload under the same
 * filter. The toolbar opens the three sub-record dialogs and the Excel export.
 */
#include "frmJCDA.h"

#include "ArchiveDb.h"
#include "FormParts.h"
#include "ShowExcel.h"
#include "SubRecordEditor.h"
#include "TextTableModel.h"
#include "Twips.h"
#include "UiServices.h"
#include "addTree.h"
#include "frmXZDA.h"
#include "gPublic.h"
#include "toExcel.h"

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
// This entry is added after the database's types. In a tree filter it means no type restriction.
const QString kAll = u"全部"_s;
// List column widths in twips; 0 hides the key column, -1 keeps the default.
const int kWidths[] = {1200, 0, -1, 600, 1000, 1000, -1, -1, 1000, -1, -1, -1, -1, -1, -1, -1, -1};
} // namespace

// The widget deletes itself when closed.
frmJCDA::frmJCDA(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"frmJCDA"_s);
    setWindowTitle(AppTitle());
    setAttribute(Qt::WA_DeleteOnClose);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(u"Toolbar1"_s);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    // Because the toolbar starts with a separator, the first real action sits at index 1;
    // Toolbar1_ButtonClick depends on this.
    Toolbar1->addSeparator();
    Toolbar1->addAction(s->standardIcon(QStyle::SP_FileDialogNewFolder), u"新增职工"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_DirHomeIcon), u"家庭成员"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_FileDialogContentsView), u"个人简历"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_DialogApplyButton), u"所获荣誉"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), u"导出Excel"_s);
    Toolbar1->addSeparator();
    connect(Toolbar1, &QToolBar::actionTriggered, this, &frmJCDA::Toolbar1_ButtonClick);

    auto* Picture1 = new QWidget(this);
    Picture1->setObjectName(u"Picture1"_s);
    Check1 = new QCheckBox(u"网格线"_s, Picture1);
    Check1->setObjectName(u"Check1"_s);
    Check1->setToolTip(u"显示\\关闭网格线"_s);
    Check1->setChecked(true);
    Combo1 = new QComboBox(Picture1);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setToolTip(u"选择职工类型"_s);
    Combo1->setAccessibleName(u"职工类型"_s);
    Combo1->setMinimumContentsLength(8);
    auto* searchIcon = new QLabel(Picture1);
    searchIcon->setPixmap(s->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    searchIcon->setToolTip(u"搜索"_s);
    txtCZ = new QLineEdit(Picture1);
    txtCZ->setObjectName(u"txtCZ"_s);
    txtCZ->setToolTip(u"输入职工姓名"_s);
    txtCZ->setAccessibleName(u"职工姓名"_s);
    cmdCZ = new QPushButton(u"查"_s, Picture1);
    cmdCZ->setObjectName(u"cmdCZ"_s);
    // This hidden button does nothing but relay: clicking it reloads the list with the current
    // mSql.
    cmdSSSSSSX = new QPushButton(Picture1);
    cmdSSSSSSX->setObjectName(u"cmdSSSSSSX"_s);
    cmdSSSSSSX->setVisible(false);
    auto* filters = new QHBoxLayout(Picture1);
    filters->setContentsMargins(0, 0, 16, 0);
    filters->addWidget(Check1);
    filters->addWidget(Combo1);
    filters->addWidget(searchIcon);
    filters->addWidget(txtCZ);
    filters->addWidget(cmdCZ);

    PicLEFT = new QWidget(this);
    PicLEFT->setObjectName(u"PicLEFT"_s);
    PicLEFT->setFixedWidth(twips(2820));
    PicLEFT->setAutoFillBackground(true);
    QPalette white = PicLEFT->palette();
    white.setColor(QPalette::Window, Qt::white);
    PicLEFT->setPalette(white);
    auto heading = [this](const QString& text) {
        auto* label = new QLabel(text, PicLEFT);
        label->setStyleSheet(u"font-weight: bold;"_s);
        return label;
    };
    auto counter = [this](const QString& name) {
        auto* label = new QLabel(PicLEFT);
        label->setObjectName(name);
        label->setStyleSheet(u"font-weight: bold; color: #8b0000;"_s);
        return label;
    };
    labCONUT = counter(u"labCONUT"_s);
    labDQJL = counter(u"labDQJL"_s);
    Check2 = new QCheckBox(PicLEFT);
    Check2->setObjectName(u"Check2"_s);
    Check2->setAccessibleName(u"展开全部部门"_s);
    Check2->setToolTip(u"展开或折叠全部部门"_s);
    TreeView1 = new QTreeWidget(PicLEFT);
    TreeView1->setObjectName(u"TreeView1"_s);
    TreeView1->setHeaderHidden(true);
    TreeView1->setAccessibleName(u"部门导航"_s);
    auto* shape = new QFrame(PicLEFT);
    shape->setFrameShape(QFrame::HLine);
    shape->setStyleSheet(u"color: #c0c0c0;"_s);
    auto* left = new QVBoxLayout(PicLEFT);
    left->addWidget(heading(u"统计信息"_s));
    auto* total = new QHBoxLayout;
    total->addWidget(new QLabel(u"共有职工："_s, PicLEFT));
    total->addWidget(labCONUT, 1);
    left->addLayout(total);
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel(u"当前记录："_s, PicLEFT));
    current->addWidget(labDQJL, 1);
    left->addLayout(current);
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(heading(u"部门导航"_s));
    navigation->addStretch();
    navigation->addWidget(Check2);
    left->addLayout(navigation);
    left->addWidget(shape);
    left->addWidget(TreeView1, 1);

    m_model = new TextTableModel(ArchiveDb::listHeaders(), this);
    const QIcon male = FormParts::dotIcon(QColor(0x45, 0x7b, 0x9d));
    const QIcon female = FormParts::dotIcon(QColor(0xe6, 0x39, 0x46));
    // Column 0 shows a blue dot for 男 and a red dot for 女, taken from the sex column; any other
    // value shows no icon.
    m_model->setRoleProvider([male, female](const TextTableModel& model, int row, int column, int role) -> QVariant {
        if (role != Qt::DecorationRole || column != 0)
            return {};
        const QString sex = model.textAt(row, ArchiveDb::kListSexColumn);
        return sex == u"男"_s ? male : sex == u"女"_s ? female : QVariant();
    });
    ListView1 = new QTableView(this);
    ListView1->setObjectName(u"ListView1"_s);
    ListView1->setAccessibleName(u"职工列表"_s);
    ListView1->setModel(m_model);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 6);
    ListView1->setWordWrap(false);
    for (int column = 0; column < int(std::size(kWidths)); ++column) {
        if (kWidths[column] == 0)
            ListView1->setColumnHidden(column, true);
        else if (kWidths[column] > 0)
            ListView1->setColumnWidth(column, twips(kWidths[column]));
    }

    picLOAD = new QLabel(u"正在处理数据，请稍候......"_s, this);
    picLOAD->setObjectName(u"picLOAD"_s);
    picLOAD->setAlignment(Qt::AlignCenter);
    picLOAD->setFrameShape(QFrame::Box);
    picLOAD->setStyleSheet(u"background: #fffbe6; padding: 12px;"_s);
    picLOAD->setFixedSize(twipsSize(4200, 700));
    picLOAD->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(Toolbar1);
    top->addStretch();
    top->addWidget(Picture1);
    auto* body = new QHBoxLayout;
    body->addWidget(PicLEFT);
    body->addWidget(ListView1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    connect(Combo1, &QComboBox::activated, this, &frmJCDA::Combo1_Click);
    connect(cmdCZ, &QPushButton::clicked, this, &frmJCDA::cmdCZ_Click);
    connect(txtCZ, &QLineEdit::returnPressed, this, &frmJCDA::cmdCZ_Click);
    connect(cmdSSSSSSX, &QPushButton::clicked, this, &frmJCDA::LoadEmployeeList);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &frmJCDA::TreeView1_NodeClick);
    connect(TreeView1, &QTreeWidget::itemActivated, this, &frmJCDA::TreeView1_NodeClick);
    connect(ListView1, &QTableView::doubleClicked, this, &frmJCDA::ListView1_DblClick);
    connect(ListView1, &QTableView::activated, this, &frmJCDA::ListView1_DblClick);
    connect(Check1, &QCheckBox::toggled, ListView1, &QTableView::setShowGrid);
    // Check2 expands or collapses the whole department tree.
    connect(Check2, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            TreeView1->expandAll();
        else
            TreeView1->collapseAll();
    });
}

// If the database fails here, the combo is left without items and false is returned. Otherwise the
// types come first, so index 0 is the first database type, or 全部 when there are none, and that
// list is shown at once.
bool frmJCDA::load()
{
    try {
        labCONUT->setText(QString::number(ArchiveDb::employeeCount()) + u" 人"_s);
        BuildOrgTree(TreeView1);
        Combo1->addItems(ArchiveDb::employeeTypes());
    } catch (const conn::DbError& e) {
        showFailure(e.message());
        return false;
    }
    Combo1->addItem(kAll);
    Combo1->setCurrentIndex(0);
    Combo1_Click();
    return true;
}

void frmJCDA::showFailure(const QString& message)
{
    Ui::Messages::warn(this, u"提示"_s, message);
}

// Centres the busy notice over the area right of the left panel and places it one notice height
// above the middle. For example, with width 1000, panel 200 and notice 300, x = (1000+200-300)/2 =
// 450, which centres it in the 200 to 1000 range.
void frmJCDA::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    picLOAD->move((width() + PicLEFT->width() - picLOAD->width()) / 2, height() / 2 - picLOAD->height());
}

// The model is cleared first, so a failed query leaves the list empty and the count shows 0.
void frmJCDA::LoadEmployeeList()
{
    const FormParts::BusyNotice busy(picLOAD);
    m_model->clear();
    try {
        m_model->setRows(ArchiveDb::loadList(mSql));
    } catch (const conn::DbError& e) {
        showFailure(e.message());
    }
    labDQJL->setText(QString::number(m_model->rowCount()) + u" 人"_s);
}

// The combo text, 全部 included, is passed to listOfType as is.
void frmJCDA::Combo1_Click()
{
    mSql = ArchiveDb::listOfType(Combo1->currentText());
    LoadEmployeeList();
}

// The blank check uses trimmed text, but the untrimmed text is what the search gets.
void frmJCDA::cmdCZ_Click()
{
    if (txtCZ->text().trimmed().isEmpty()) {
        showFailure(u"请输入要查找的职工姓名！"_s);
        txtCZ->setFocus();
        return;
    }
    mSql = ArchiveDb::listByName(txtCZ->text());
    LoadEmployeeList();
}

// Tree nodes that resolve to Ignored leave the list unchanged. The type 全部 becomes an empty
// string, so only the node limits the list.
void frmJCDA::TreeView1_NodeClick(QTreeWidgetItem* node)
{
    const addTree::NodeFilter filter = addTree::resolveNode(node);
    if (filter.kind == addTree::NodeFilter::Ignored)
        return;
    const QString type = Combo1->currentText() == kAll ? QString() : Combo1->currentText();
    mSql = ArchiveDb::listByNode(filter, type);
    LoadEmployeeList();
}

// Enter and double-click both open the row's record; nothing happens without a current row.
void frmJCDA::ListView1_DblClick()
{
    const QModelIndex current = ListView1->currentIndex();
    if (m_model->rowCount() == 0 || !current.isValid())
        return;
    openEditor(true, m_model->keyAt(current.row()));
}

// The editor learns the mode and the employee through the globals gEditExisting and gZgid; for a
// new record gZgid is left untouched. The dialog runs modally only if its load succeeds.
void frmJCDA::openEditor(bool existing, qint64 zgid)
{
    gEditExisting = existing ? 1 : 0;
    if (existing)
        gZgid = zgid;
    frmXZDA editor(this);
    // Each save in the editor clicks the relay button, so the list reloads under the filter
    // already in effect.
    connect(&editor, &frmXZDA::recordsSaved, cmdSSSSSSX, &QPushButton::click);
    if (editor.load())
        editor.exec();
}

void frmJCDA::Toolbar1_ButtonClick(QAction* button)
{
    // The index plus 1 gives: 2 new employee, 3 family, 4 resume, 5 honours, 6 export. The
    // separators land on 1 and 7 and fall to default.
    switch (Toolbar1->actions().indexOf(button) + 1) {
    case 2:
        openEditor(false, 0);
        break;
    case 3: {
        frmJTCY dialog(this);
        dialog.exec();
        break;
    }
    case 4: {
        frmGRJL dialog(this);
        dialog.exec();
        break;
    }
    case 5: {
        frmSHRY dialog(this);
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

// Exports the type currently shown in the combo. The busy notice lives inside the try, so it is
// gone before a failure message or the workbook appears, and the workbook opens only when the
// export succeeded.
void frmJCDA::exportToExcel()
{
    const QString type = Combo1->currentText();
    const QDateTime now = QDateTime::currentDateTime();
    QString path;
    try {
        const FormParts::BusyNotice busy(picLOAD);
        path = toExcel::newExportPath(ArchiveDb::exportName(type), now);
        ArchiveDb::exportArchive(type, path, now);
    } catch (const AppError& e) {
        showFailure(u"导出失败："_s + e.message());
        return;
    }
    ShowExcel(this, path);
}
