/*
 * Builds and drives a dialog that edits one employee's master record through 33 line edits
 * described by the kBoxSpecs table, plus a photo and three read-only tabs of family, resume and
 * honour entries. load() either fills the boxes from ArchiveDb for gZgid or prepares an empty
 * form, and sets which toolbar actions are shown and enabled. An event filter turns focus events
 * on the boxes into lookups: one shared Combo1 is filled with the box's values, laid over the
 * focused box, and writes the chosen item back before focus moves on. Leaving a date box
 * normalises it, and leaving the number box checks it for duplicates. Saving checks the required
 * boxes and writes through ArchiveDb; done() then emits recordsSaved if any save succeeded.
 */
#include "frmXZDA.h"

#include "ArchiveDb.h"
#include "ArchiveText.h"
#include "CoreDb.h"
#include "FileCopy.h"
#include "FormParts.h"
#include "ProgramHome.h"
#include "ReferenceDb.h"
#include "SubRecordKind.h"
#include "TextTableModel.h"
#include "Twips.h"
#include "UiServices.h"
#include "conn.h"
#include "frmXTSZ.h"
#include "gPublic.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// How a box offers its values: None is typed freely; Fixed splits `source` on spaces; Item asks
// ReferenceDb for the list named by `source`; Units lists unit names; Departments lists the
// departments of the unit in box 13.
enum class Lookup { None, Fixed, Item, Units, Departments };

struct BoxSpec {
    const char16_t* label;
    int maxLength; // 0: none
    Lookup lookup;
    const char16_t* source; // fixed values ("男 女") or the lookup list's name
    const char16_t* tooltip;
};

// The row order is the box order. load() and save() copy boxes 0 to 31 to and from the employee's
// fields by position, so moving a row changes which field a box reads and writes. Row 32 (建档人) is
// filled separately.
const BoxSpec kBoxSpecs[frmXZDA::kBoxes] = {
    {u"编号", 10, Lookup::None, nullptr, nullptr},
    {u"姓名", 10, Lookup::None, nullptr, nullptr},
    {u"籍贯", 50, Lookup::None, nullptr, nullptr},
    {u"住址", 50, Lookup::None, nullptr, nullptr},
    {u"邮编", 6, Lookup::None, nullptr, nullptr},
    {u"性别", 0, Lookup::Fixed, u"男 女", nullptr},
    {u"婚否", 0, Lookup::Fixed, u"未婚 已婚", nullptr},
    {u"健康状况", 10, Lookup::None, nullptr, nullptr},
    {u"民族", 0, Lookup::Item, u"民族", nullptr},
    {u"政治面貌", 0, Lookup::Item, u"政治面貌", nullptr},
    {u"身份证号", 18, Lookup::None, nullptr, nullptr},
    {u"出生日期", 10, Lookup::None, nullptr, nullptr},
    {u"职工类型", 0, Lookup::Item, u"职工类型", nullptr},
    {u"单位", 0, Lookup::Units, nullptr, nullptr},
    {u"部门", 0, Lookup::Departments, nullptr, nullptr},
    {u"联系电话", 20, Lookup::None, nullptr, nullptr},
    {u"移动电话", 20, Lookup::None, nullptr, nullptr},
    {u"参加工作", 10, Lookup::None, nullptr, u"参加工作时间"},
    {u"入本单位", 10, Lookup::None, nullptr, u"进入本单位时间"},
    {u"曾经学历", 0, Lookup::Item, u"学历", nullptr},
    {u"最高学历", 0, Lookup::Item, u"学历", nullptr},
    {u"毕业院校", 50, Lookup::None, nullptr, nullptr},
    {u"岗位", 0, Lookup::Item, u"岗位", nullptr},
    {u"岗别", 0, Lookup::Item, u"岗别", nullptr},
    {u"档次", 0, Lookup::Item, u"档次", nullptr},
    {u"职务", 0, Lookup::Item, u"职务", nullptr},
    {u"职称", 0, Lookup::Item, u"职称", nullptr},
    {u"来源", 0, Lookup::Item, u"来源", nullptr},
    {u"用工形式", 0, Lookup::Item, u"用工形式", nullptr},
    {u"合同开始日", 10, Lookup::None, nullptr, u"合同开始日期"},
    {u"合同终止日", 10, Lookup::None, nullptr, u"合同终止日期"},
    {u"备注", 0, Lookup::None, nullptr, nullptr},
    {u"建档人", 0, Lookup::None, nullptr, nullptr},
};

// Indexes into kBoxSpecs: 出生日期, 参加工作, 入本单位, 合同开始日 and 合同终止日, whose text is normalised when the box
// is left and again in save().
constexpr int kDateBoxes[] = {11, 17, 18, 29, 30};
// The address and remark boxes each take a whole grid row; the creator box is read-only and filled
// from the operator.
constexpr int kAddressBox = 3;
constexpr int kRemarkBox = 31;
constexpr int kCreatorBox = 32;

bool isDateBox(int index)
{
    return std::find(std::begin(kDateBoxes), std::end(kDateBoxes), index) != std::end(kDateBoxes);
}

} // namespace

frmXZDA::frmXZDA(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"frmXZDA"_s, AppTitle(), {});

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(u"Toolbar1"_s);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    // The action's objectName is the key that action() finds it by and that Toolbar1_ButtonClick
    // branches on.
    auto add = [&](const QString& key, const QString& caption, QStyle::StandardPixmap icon) {
        QAction* a = Toolbar1->addAction(s->standardIcon(icon), caption);
        a->setObjectName(key);
    };
    add(u"tolXZ"_s, u"新增"_s, QStyle::SP_FileDialogNewFolder);
    add(u"tolXG"_s, u"修改"_s, QStyle::SP_FileDialogDetailedView);
    add(u"tolBC"_s, u"保存"_s, QStyle::SP_DialogSaveButton);
    add(u"tolSC"_s, u"删除"_s, QStyle::SP_TrashIcon);
    Toolbar1->addSeparator();
    add(u"tolCSSZ"_s, u"参数设置"_s, QStyle::SP_FileDialogListView);
    Toolbar1->addSeparator();
    add(u"tolTC"_s, u"退出"_s, QStyle::SP_DialogCloseButton);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &frmXZDA::Toolbar1_ButtonClick);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    Frame1 = new QGroupBox(SSTab1);
    Frame1->setObjectName(u"Frame1"_s);
    auto* grid = new QGridLayout(Frame1);
    int row = 0, column = 0;
    // Lays label/field pairs three to a row, with the label in column 2c and the field in 2c+1. A
    // wide field first ends a part-filled row, then spans five columns and ends its own row.
    // Example: boxes 0, 1 and 2 fill row 0; box 3 is wide, so it takes row 1 across columns 1-5,
    // and box 4 starts row 2.
    auto place = [&](QLabel* label, QWidget* field, bool wide) {
        if (wide && column != 0) {
            ++row;
            column = 0;
        }
        grid->addWidget(label, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1, 1, wide ? 5 : 1);
        if (wide || ++column == 3) {
            ++row;
            column = 0;
        }
    };
    for (int i = 0; i < kBoxes; ++i) {
        const BoxSpec& definition = kBoxSpecs[i];
        Text1[i] = new QLineEdit(Frame1);
        Text1[i]->setObjectName(u"Text1_%1"_s.arg(i));
        if (definition.maxLength > 0)
            Text1[i]->setMaxLength(definition.maxLength);
        // A lookup box can't be typed into; its value only comes from Combo1 through Combo1_Click.
        if (definition.lookup != Lookup::None)
            Text1[i]->setReadOnly(true);
        if (definition.tooltip)
            Text1[i]->setToolTip(QString::fromUtf16(definition.tooltip));
        // Wide enough for an 18-character value (box 10's maxLength), plus 12 pixels of margin.
        Text1[i]->setMinimumWidth(Text1[i]->fontMetrics().horizontalAdvance(u"110105194912310021"_s) + 12);
        // Routes each box's focus and key events to eventFilter, which calls Text1_GotFocus and
        // Text1_LostFocus with the box index.
        Text1[i]->installEventFilter(this);
        auto* label = new QLabel(QString::fromUtf16(definition.label), Frame1);
        FormParts::labelFor(label, Text1[i]);
        place(label, Text1[i], i == kAddressBox || i == kRemarkBox);
    }
    Text1[0]->setStyleSheet(u"font-weight: bold; color: magenta;"_s);
    Text1[kCreatorBox]->setEnabled(false);

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(u"Image1"_s);
    Image1->setFixedSize(twipsSize(1800, 2400));
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::Box);
    Image1->setToolTip(u"照片比例：120*160"_s);
    Image1->setAccessibleName(u"照片"_s);
    Image1->installEventFilter(this);
    cmdADDPHO = new QPushButton(u"添加照片(&N)"_s, Frame1);
    cmdADDPHO->setObjectName(u"cmdADDPHO"_s);
    cmdDELPHO = new QPushButton(u"清除照片(&D)"_s, Frame1);
    cmdDELPHO->setObjectName(u"cmdDELPHO"_s);
    auto* photo = new QVBoxLayout;
    photo->addWidget(Image1, 0, Qt::AlignHCenter);
    photo->addWidget(cmdADDPHO);
    photo->addWidget(cmdDELPHO);
    photo->addStretch();
    // The photo column sits right of the six label/field columns and spans every row the boxes
    // used (row + 1 covers a part-filled last row).
    grid->addLayout(photo, 0, 6, row + 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setAccessibleName(u"选择"_s);
    // A single combo serves every lookup box and stays hidden until one gets focus. Only
    // `activated` is connected, so filling the combo in code never triggers a choice.
    Combo1->hide();
    connect(Combo1, &QComboBox::activated, this, &frmXZDA::Combo1_Click);
    connect(cmdADDPHO, &QPushButton::clicked, this, &frmXZDA::cmdADDPHO_Click);
    connect(cmdDELPHO, &QPushButton::clicked, this, &frmXZDA::cmdDELPHO_Click);

    SSTab1->addTab(Frame1, u"基础信息"_s);
    const SubRecordKind* kinds[] = {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()};
    for (int k = 0; k < 3; ++k) {
        const SubRecordKind& kind = *kinds[k];
        // Columns 0 and 1 hold the key and link and are hidden; the editor columns start at 2,
        // which is why the widths are applied at c + 2.
        auto* model = new TextTableModel(QStringList{kind.keyColumn, kind.linkColumn} + kind.editorColumns, this);
        auto* view = new QTableView(SSTab1);
        view->setObjectName(kind.entryList);
        view->setAccessibleName(kind.title);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->setColumnHidden(0, true);
        view->setColumnHidden(1, true);
        for (int c = 0; c < kind.editorWidths.size(); ++c)
            view->setColumnWidth(c + 2, twips(kind.editorWidths.at(c)));
        m_lists[k] = view;
        SSTab1->addTab(view, kind.title);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(SSTab1, 1);
    // The form stays locked until 新增 or 修改 calls setEditable(true).
    Frame1->setEnabled(false);
    showPlaceholder();
}

frmXZDA::~frmXZDA() = default;

QAction* frmXZDA::action(const QString& key) const
{
    return Toolbar1->findChild<QAction*>(key);
}

bool frmXZDA::load()
{
    // gEditExisting and gZgid are set by the caller before load(); m_existing then decides between
    // update and add in save().
    m_existing = gEditExisting == 1;
    try {
        if (m_existing) {
            const auto employee = ArchiveDb::employee(gZgid);
            if (!employee) {
                Ui::Messages::warn(this, u"提示"_s, u"该职工记录已不存在，可能已被删除。"_s);
                return false;
            }
            for (int i = 0; i < 32; ++i)
                Text1[i]->setText(employee->fields.value(i));
            Text1[kCreatorBox]->setText(employee->creator);
            if (!employee->photo.isEmpty()) {
                // The stored photo path is relative to the program home. It is kept only when the
                // file still exists; otherwise the placeholder stays, mPhotoPath stays empty, and
                // a later save writes no photo.
                if (QFileInfo(ProgramHome::path() + employee->photo).isFile()) {
                    showPhoto(ProgramHome::path() + employee->photo);
                    mPhotoPath = employee->photo;
                }
            }
            // Viewing an existing record: 新增 hidden, and 保存/删除 wait for 修改. A new record hides 修改
            // and 删除 and waits for 新增.
            action(u"tolXZ"_s)->setVisible(false);
            action(u"tolBC"_s)->setEnabled(false);
            action(u"tolSC"_s)->setEnabled(false);
        } else {
            Text1[kCreatorBox]->setText(gCzy);
            action(u"tolXG"_s)->setVisible(false);
            action(u"tolBC"_s)->setEnabled(false);
            action(u"tolSC"_s)->setVisible(false);
        }
        const SubRecordKind* kinds[] = {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()};
        for (int k = 0; k < 3; ++k) {
            auto* model = static_cast<TextTableModel*>(m_lists[k]->model());
            // A new record starts with empty sub-record tabs; an existing one reads each kind's
            // entries for gZgid.
            model->setRows(m_existing ? ArchiveDb::entries(*kinds[k], gZgid, kinds[k]->editorColumns)
                                      : TextTableModel::Rows{});
        }
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return false;
    }
    return true;
}

bool frmXZDA::photoShown() const
{
    return m_hasPhoto;
}

void frmXZDA::showPhoto(const QString& file)
{
    // A file Qt can't decode gives a null pixmap, and the placeholder is shown instead, so
    // m_hasPhoto is true only when a real picture is on screen.
    const QPixmap picture(file);
    if (picture.isNull()) {
        showPlaceholder();
        return;
    }
    Image1->setPixmap(picture);
    m_hasPhoto = true;
}

void frmXZDA::showPlaceholder()
{
    Image1->setPixmap(QPixmap(ProgramHome::asset(u"bg/000.jpg"_s)));
    m_hasPhoto = false;
}

void frmXZDA::setEditable(bool on)
{
    Frame1->setEnabled(on);
    // Hiding Combo1 keeps it from floating over a form that has just been locked.
    if (!on)
        Combo1->hide();
}

bool frmXZDA::eventFilter(QObject* watched, QEvent* event)
{
    // The double-click is consumed so it reaches Image1_DblClick only.
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1_DblClick();
        return true;
    }
    // Finds which box the event belongs to; the break stops the scan after the first match, and
    // events for other objects fall through to QDialog.
    for (int i = 0; i < kBoxes; ++i) {
        if (watched != Text1[i])
            continue;
        if (event->type() == QEvent::FocusIn) {
            Text1_GotFocus(i);
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving for another window or a popup is not leaving the box.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                Text1_LostFocus(i);
        } else if (event->type() == QEvent::KeyPress && kBoxSpecs[i].lookup != Lookup::None && Combo1->isVisible()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_F4 || key == Qt::Key_Down || key == Qt::Key_Space) {
                Combo1->showPopup(); // the keyboard's way into the list
                return true;
            }
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmXZDA::Text1_GotFocus(int index)
{
    const BoxSpec& definition = kBoxSpecs[index];
    // A free-text box hides any list left open by the previous box.
    if (definition.lookup == Lookup::None) {
        Combo1->hide();
        return;
    }
    QStringList values;
    try {
        switch (definition.lookup) {
        case Lookup::Fixed:
            values = QString::fromUtf16(definition.source).split(u' ');
            break;
        case Lookup::Item:
            values = ReferenceDb::lookupValues(QString::fromUtf16(definition.source));
            break;
        case Lookup::Units:
            values = ArchiveDb::unitNames();
            break;
        case Lookup::Departments:
            // Departments depend on the unit currently in box 13, so the list follows the unit
            // picked before it.
            values = ArchiveDb::departmentsOf(Text1[13]->text());
            break;
        case Lookup::None:
            break;
        }
    } catch (const conn::DbError& e) {
        // After a database error an empty list is still shown, so the box keeps its focus
        // behaviour.
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
    ShowLookup(index, values);
}

void frmXZDA::ShowLookup(int index, const QStringList& values)
{
    mLookupIndex = index;
    // Combo1 and the boxes share Frame1 as parent, so copying the geometry places the combo
    // exactly over the box.
    Combo1->setGeometry(Text1[index]->geometry());
    Combo1->clear();
    Combo1->addItems(values);
    // With no current item, even the first entry counts as a change when the user activates it.
    Combo1->setCurrentIndex(-1);
    Combo1->raise();
    Combo1->show();
}

void frmXZDA::Combo1_Click(int index)
{
    // Ignores a choice made before any lookup box has had focus.
    if (mLookupIndex < 0 || index < 0)
        return;
    Text1[mLookupIndex]->setText(Combo1->itemText(index));
    Combo1->hide();
    // Moving focus to the next box runs its Text1_GotFocus, which hides or refills Combo1 for that
    // box.
    if (mLookupIndex + 1 < kBoxes)
        Text1[mLookupIndex + 1]->setFocus(Qt::OtherFocusReason);
}

void frmXZDA::Text1_LostFocus(int index)
{
    // A date box is normalised every time it is left, even while the form is locked.
    if (isDateBox(index)) {
        Text1[index]->setText(ArchiveText::normaliseDate(Text1[index]->text()));
        return;
    }
    // The duplicate check runs only for box 0, only when it has text and the form is editable, and
    // never while a check is already asking its question.
    if (index != 0 || m_checkingNumber || Text1[0]->text().isEmpty() || !Frame1->isEnabled())
        return;
    m_checkingNumber = true;
    bool duplicate = false;
    try {
        // After a database error `duplicate` stays false and the number is accepted.
        duplicate = ArchiveDb::numberExists(Text1[0]->text());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
    if (duplicate && !Ui::Messages::ask(this, u"提示"_s, u"该编号已经存在，是否继续？"_s)) {
        Text1[0]->clear();
        Text1[0]->setFocus(Qt::OtherFocusReason);
    }
    m_checkingNumber = false;
}

void frmXZDA::Toolbar1_ButtonClick(QAction* button)
{
    const QString key = button->objectName();
    if (key == u"tolXZ"_s) {
        // Only boxes 0-31 are cleared, so the creator box keeps the operator set by load().
        for (int i = 0; i < 32; ++i)
            Text1[i]->clear();
        showPlaceholder();
        mPhotoPath.clear();
        action(u"tolXZ"_s)->setEnabled(false);
        action(u"tolBC"_s)->setEnabled(true);
        setEditable(true);
        Text1[0]->setFocus(Qt::OtherFocusReason);
    } else if (key == u"tolXG"_s) {
        action(u"tolXG"_s)->setEnabled(false);
        action(u"tolBC"_s)->setEnabled(true);
        action(u"tolSC"_s)->setEnabled(true);
        setEditable(true);
    } else if (key == u"tolBC"_s) {
        save();
    } else if (key == u"tolSC"_s) {
        remove();
    } else if (key == u"tolCSSZ"_s) {
        // The lookup lists belong to operators with the system-parameter right.
        QString rights;
        try {
            rights = CoreDb::operatorRights(gCzy);
        } catch (const conn::DbError& e) {
            Ui::Messages::warn(this, u"提示"_s, e.message());
            return;
        }
        // The operator's rights text must have a '1' in its fourth place. Example: "0001" passes;
        // "000" is too short and is refused.
        if (rights.size() < 4 || rights.at(3) != u'1') {
            Ui::Messages::warn(this, u"提示"_s, u"您没有系统参数设置的权限！"_s);
            return;
        }
        frmXTSZ parameters(this);
        parameters.exec();
    } else if (key == u"tolTC"_s) {
        close();
    }
}

void frmXZDA::save()
{
    // A date typed and saved straight from the toolbar never left its box; it is normalised here
    // all the same, so the table only ever holds yyyy-mm-dd or nothing.
    for (int index : kDateBoxes)
        Text1[index]->setText(ArchiveText::normaliseDate(Text1[index]->text()));
    // Checked in this order; the first empty box stops the save with its own message.
    const struct {
        int box;
        const char16_t* message;
    } required[] = {{0, u"保存失败,编号不能为空！"},
                    {1, u"保存失败,姓名不能为空！"},
                    {12, u"保存失败,职工类型不能为空！"},
                    {13, u"保存失败,职工所在单位不能为空！"},
                    {14, u"保存失效,职工所在部门不能为空！"}};
    for (const auto& check : required) {
        if (Text1[check.box]->text().isEmpty()) {
            Ui::Messages::warn(this, u"错误"_s, QString::fromUtf16(check.message));
            return;
        }
    }
    ArchiveDb::Employee employee;
    for (int i = 0; i < 32; ++i)
        employee.fields << Text1[i]->text();
    employee.photo = mPhotoPath;
    try {
        // An update stamps the current operator as creator; an add takes box 32, which load() set
        // to gCzy.
        if (m_existing) {
            employee.creator = gCzy;
            ArchiveDb::updateEmployee(gZgid, employee);
        } else {
            employee.creator = Text1[kCreatorBox]->text();
            ArchiveDb::addEmployee(employee);
        }
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"错误"_s, u"保存失败，"_s + e.message());
        return;
    }
    // A save failure returns earlier, so mChanged marks only saves that went through; done() reads
    // it.
    mChanged = true;
    setEditable(false);
    if (m_existing) {
        action(u"tolXG"_s)->setEnabled(true);
        action(u"tolBC"_s)->setEnabled(false);
        action(u"tolSC"_s)->setEnabled(false);
        Ui::Messages::info(this, u"提示"_s, u"记录更新成功！"_s);
    } else {
        // After an add, the form is locked and only 新增 is enabled, which clears it for the next
        // record.
        mPhotoPath.clear();
        action(u"tolXZ"_s)->setEnabled(true);
        action(u"tolBC"_s)->setEnabled(false);
        Ui::Messages::info(this, u"提示"_s, u"记录添加成功！"_s);
    }
}

void frmXZDA::remove()
{
    // mChanged is not set here, so a delete on its own does not emit recordsSaved.
    if (!Ui::Messages::ask(this, u"提示"_s, u"是否要删除该记录？"_s))
        return;
    try {
        ArchiveDb::deleteEmployee(gZgid);
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    Ui::Messages::info(this, u"提示"_s, u"记录删除成功！"_s);
    close();
}

void frmXZDA::cmdADDPHO_Click()
{
    // The photo's file name is built from the number and name, so both must be entered first.
    if (Text1[0]->text().isEmpty() || Text1[1]->text().isEmpty()) {
        Ui::Messages::info(this, u"提示"_s, u"请先录入编号、姓名然后再选择照片！"_s);
        return;
    }
    const QString chosen = Ui::FileDialogs::openFile(this, u"选择照片"_s, QString(),
                                                     u"图片文件(*.BMP *.JPG *.GIF *.bmp *.jpg *.jpeg *.gif *.png)"_s);
    if (chosen.isEmpty())
        return;
    // Rejects a file Qt can't decode before anything is copied into the photos folder.
    if (!QImageReader(chosen).canRead()) {
        Ui::Messages::warn(this, u"提示"_s, u"无法读取所选图片，请选择 JPG、BMP 或 GIF 格式的照片。"_s);
        return;
    }
    const QString file = ArchiveText::photoFileName(Text1[0]->text(), Text1[1]->text());
    QString problem;
    // The folder is created if missing; `problem` is filled by FileCopy only, so a mkpath failure
    // shows the message with no detail.
    if (!QDir().mkpath(ProgramHome::photosDir()) ||
        !FileCopy::copyWhole(chosen, ProgramHome::photosDir() + u'/' + file, &problem)) {
        Ui::Messages::warn(this, u"提示"_s, u"照片复制失败："_s + problem);
        return;
    }
    showPhoto(ProgramHome::photosDir() + u'/' + file);
    // Kept relative to the program home, in the same form load() joins with ProgramHome::path().
    mPhotoPath = u"/photos/"_s + file;
}

void frmXZDA::cmdDELPHO_Click()
{
    // Only the form changes; the photo file stays on disk, and the record loses its photo only
    // when saved.
    showPlaceholder();
    mPhotoPath.clear();
}

void frmXZDA::Image1_DblClick()
{
    // Opens the photo in the desktop's viewer only while the form is editable and a photo path is
    // set.
    if (mPhotoPath.isEmpty() || !Frame1->isEnabled())
        return;
    const QString file = ProgramHome::path() + mPhotoPath;
    if (!Ui::Desktop::openFile(file))
        Ui::Messages::warn(this, u"提示"_s,
                           u"无法打开看图程序。照片文件位于：%1"_s.arg(QDir::toNativeSeparators(file)));
}

void frmXZDA::done(int result)
{
    // Emitted at most once per close, however many saves came before it, and the flag is reset for
    // the next use.
    if (mChanged) {
        mChanged = false;
        Q_EMIT recordsSaved();
    }
    // gZgid is reset on every way the dialog ends, so the next load() reads only an id its caller
    // set.
    gZgid = 0;
    QDialog::done(result);
}
