#include "gui/archive/EmployeeEditor.h"
#include "ui_EmployeeEditor.h"

#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/TextTableModel.h"
#include "core/archive/ArchiveDb.h"
#include "core/archive/ArchiveText.h"
#include "core/archive/SubRecordKind.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/organisation/LookupListsDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

enum class Lookup { None, Fixed, Item, Units, Departments };

struct BoxSpec {
    const char16_t* label;
    int maxLength; // 0: none
    Lookup lookup;
    const char16_t* source; // fixed values ("男 女") or the lookup list's name
    const char16_t* tooltip;
};

const BoxSpec kBoxSpecs[EmployeeEditor::kBoxes] = {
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

constexpr int kDateBoxes[] = {11, 17, 18, 29, 30};
constexpr int kAddressBox = 3;
constexpr int kRemarkBox = 31;
constexpr int kCreatorBox = 32;

bool isDateBox(int index)
{
    return std::find(std::begin(kDateBoxes), std::end(kDateBoxes), index) != std::end(kDateBoxes);
}

} // namespace

EmployeeEditor::EmployeeEditor(const Operator& who, qint64 employeeId, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::EmployeeEditor), m_operator(who),
      m_employeeId(employeeId)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"EmployeeEditor"_s, appTitle(), {});

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    auto add = [&](const QString& name, const QString& caption, QStyle::StandardPixmap icon) {
        QAction* a = m_toolbar->addAction(s->standardIcon(icon), caption);
        a->setObjectName(name);
    };
    add(u"newAction"_s, u"新增"_s, QStyle::SP_FileDialogNewFolder);
    add(u"editAction"_s, u"修改"_s, QStyle::SP_FileDialogDetailedView);
    add(u"saveAction"_s, u"保存"_s, QStyle::SP_DialogSaveButton);
    add(u"deleteAction"_s, u"删除"_s, QStyle::SP_TrashIcon);
    m_toolbar->addSeparator();
    add(u"lookupListsAction"_s, u"参数设置"_s, QStyle::SP_FileDialogListView);
    m_toolbar->addSeparator();
    add(u"closeAction"_s, u"退出"_s, QStyle::SP_DialogCloseButton);
    connect(m_toolbar, &QToolBar::actionTriggered, this, &EmployeeEditor::runToolbarAction);
    m_ui->layout->insertWidget(0, m_toolbar);
    m_ui->layout->setStretchFactor(m_ui->tabs, 1);

    m_boxes = {m_ui->numberEdit, m_ui->nameEdit, m_ui->nativePlaceEdit, m_ui->addressEdit, m_ui->postcodeEdit, m_ui->sexEdit, m_ui->maritalStatusEdit, m_ui->healthEdit, m_ui->nationalityEdit, m_ui->politicalStatusEdit, m_ui->idNumberEdit, m_ui->birthDateEdit, m_ui->employeeTypeEdit, m_ui->unitEdit, m_ui->departmentEdit, m_ui->phoneEdit, m_ui->mobileEdit, m_ui->workStartEdit, m_ui->joinedEdit, m_ui->formerEducationEdit, m_ui->highestEducationEdit, m_ui->schoolEdit, m_ui->postEdit, m_ui->postClassEdit, m_ui->gradeEdit, m_ui->dutyEdit, m_ui->titleEdit, m_ui->sourceEdit, m_ui->employmentFormEdit, m_ui->contractStartEdit, m_ui->contractEndEdit, m_ui->remarkEdit, m_ui->creatorEdit};
    Q_ASSERT(m_boxes.size() == kBoxes);
    for (int i = 0; i < kBoxes; ++i) {
        QLineEdit* box = m_boxes.at(i);
        if (kBoxSpecs[i].lookup != Lookup::None)
            box->setReadOnly(true);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(u"110105194912310021"_s) + 12);
        box->installEventFilter(this);
    }
    m_boxes.at(kCreatorBox)->setEnabled(false);
    m_ui->recordGrid->setColumnStretch(1, 1);
    m_ui->recordGrid->setColumnStretch(3, 1);
    m_ui->recordGrid->setColumnStretch(5, 1);

    m_ui->photoLabel->setFixedSize(twipsSize(1800, 2400));
    m_ui->photoColumn->setAlignment(m_ui->photoLabel, Qt::AlignHCenter);
    m_ui->photoLabel->installEventFilter(this);

    // The list of a lookup box is laid over the box while it has the focus.
    m_lookup = new QComboBox(m_ui->recordGroup);
    m_lookup->setObjectName(u"lookupList"_s);
    m_lookup->setAccessibleName(u"选择"_s);
    m_lookup->hide();
    connect(m_lookup, &QComboBox::activated, this, &EmployeeEditor::takeLookupValue);
    connect(m_ui->addPhotoButton, &QPushButton::clicked, this, &EmployeeEditor::addPhoto);
    connect(m_ui->clearPhotoButton, &QPushButton::clicked, this, &EmployeeEditor::clearPhoto);

    const SubRecordKind* kinds[] = {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()};
    for (int k = 0; k < 3; ++k) {
        const SubRecordKind& kind = *kinds[k];
        auto* model = new TextTableModel(QStringList{kind.keyColumn, kind.linkColumn} + kind.editorColumns, this);
        auto* view = new QTableView(m_ui->tabs);
        view->setObjectName(kind.entryListName);
        view->setAccessibleName(kind.title);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->setColumnHidden(0, true);
        view->setColumnHidden(1, true);
        for (int c = 0; c < kind.editorWidths.size(); ++c)
            view->setColumnWidth(c + 2, twips(kind.editorWidths.at(c)));
        m_entryLists[k] = view;
        m_ui->tabs->addTab(view, kind.title);
    }

    m_boxes.at(kCreatorBox)->setEnabled(true);
    m_boxes.at(kCreatorBox)->setReadOnly(true);
    setEditable(false);
    showPlaceholder();
    watchInputs(QList<QWidget*>(m_boxes.begin(), m_boxes.begin() + kCreatorBox));
}

EmployeeEditor::~EmployeeEditor() = default;

QAction* EmployeeEditor::action(const QString& name) const
{
    return m_toolbar->findChild<QAction*>(name);
}

bool EmployeeEditor::load()
{
    try {
        if (m_employeeId != 0) {
            const auto employee = ArchiveDb::employee(m_employeeId);
            if (!employee) {
                Messages::warn(this, u"提示"_s, u"该职工记录已不存在，可能已被删除。"_s);
                return false;
            }
            for (int i = 0; i < 32; ++i)
                m_boxes.at(i)->setText(employee->fields.value(i));
            m_boxes.at(kCreatorBox)->setText(employee->creator);
            m_acceptedNumber = m_boxes.at(0)->text();
            if (!employee->photo.isEmpty()) {
                if (QFileInfo(ProgramHome::path() + employee->photo).isFile()) {
                    showPhotoFile(ProgramHome::path() + employee->photo);
                    m_photoPath = employee->photo;
                }
            }
            action(u"newAction"_s)->setVisible(false);
            action(u"saveAction"_s)->setEnabled(false);
            action(u"deleteAction"_s)->setEnabled(false);
        } else {
            m_boxes.at(kCreatorBox)->setText(m_operator.name);
            action(u"editAction"_s)->setVisible(false);
            action(u"saveAction"_s)->setEnabled(false);
            action(u"deleteAction"_s)->setVisible(false);
        }
        const SubRecordKind* kinds[] = {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()};
        for (int k = 0; k < 3; ++k) {
            auto* model = static_cast<TextTableModel*>(m_entryLists[k]->model());
            model->setRows(m_employeeId != 0 ? ArchiveDb::entries(*kinds[k], m_employeeId, kinds[k]->editorColumns)
                                      : TextTableModel::Rows{});
        }
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return false;
    }
    markClean();
    return true;
}

void EmployeeEditor::showPhotoFile(const QString& file)
{
    const QPixmap picture(file);
    if (picture.isNull()) {
        showPlaceholder();
        return;
    }
    m_ui->photoLabel->setPixmap(picture);
    m_hasPhoto = true;
}

void EmployeeEditor::showPlaceholder()
{
    m_ui->photoLabel->setPixmap(QPixmap(ProgramHome::asset(u"bg/000.jpg"_s)));
    m_hasPhoto = false;
}

void EmployeeEditor::setEditable(bool on)
{
    // Viewing shows the values read-only rather than greyed out; boxes with a lookup list are
    // only ever filled from their list.
    m_editing = on;
    for (int i = 0; i < kCreatorBox; ++i)
        m_boxes.at(i)->setReadOnly(!on || kBoxSpecs[i].lookup != Lookup::None);
    m_ui->addPhotoButton->setEnabled(on);
    m_ui->clearPhotoButton->setEnabled(on);
    if (!on)
        m_lookup->hide();
}

bool EmployeeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->photoLabel && event->type() == QEvent::MouseButtonDblClick) {
        openPhoto();
        return true;
    }
    for (int i = 0; i < kBoxes; ++i) {
        if (watched != m_boxes.at(i))
            continue;
        if (event->type() == QEvent::FocusIn) {
            offerLookup(i);
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving for another window or a popup is not leaving the box.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                leaveBox(i);
        } else if (event->type() == QEvent::KeyPress && kBoxSpecs[i].lookup != Lookup::None && m_lookup->isVisible()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_F4 || key == Qt::Key_Down || key == Qt::Key_Space) {
                m_lookup->showPopup(); // the keyboard's way into the list
                return true;
            }
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void EmployeeEditor::offerLookup(int index)
{
    const BoxSpec& definition = kBoxSpecs[index];
    if (definition.lookup == Lookup::None || !m_editing) {
        m_lookup->hide();
        return;
    }
    QStringList values;
    try {
        switch (definition.lookup) {
        case Lookup::Fixed:
            values = QString::fromUtf16(definition.source).split(u' ');
            break;
        case Lookup::Item:
            values = OrganisationDb::lookupValues(QString::fromUtf16(definition.source));
            break;
        case Lookup::Units:
            values = ArchiveDb::unitNames();
            break;
        case Lookup::Departments:
            values = ArchiveDb::departmentsOf(m_boxes.at(13)->text());
            break;
        case Lookup::None:
            break;
        }
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
    }
    showLookup(index, values);
}

void EmployeeEditor::showLookup(int index, const QStringList& values)
{
    m_lookupBox = index;
    m_lookup->setGeometry(m_boxes.at(index)->geometry());
    m_lookup->clear();
    m_lookup->addItems(values);
    m_lookup->setCurrentIndex(m_lookup->findText(m_boxes.at(index)->text())); // the box's value, or blank
    m_lookup->raise();
    m_lookup->show();
}

void EmployeeEditor::takeLookupValue(int index)
{
    if (m_lookupBox < 0 || index < 0)
        return;
    m_boxes.at(m_lookupBox)->setText(m_lookup->itemText(index));
    m_lookup->hide();
    if (m_lookupBox + 1 < kBoxes)
        m_boxes.at(m_lookupBox + 1)->setFocus(Qt::OtherFocusReason);
}

void EmployeeEditor::leaveBox(int index)
{
    if (isDateBox(index)) {
        m_boxes.at(index)->setText(ArchiveText::normaliseDate(m_boxes.at(index)->text()));
        return;
    }
    if (index != 0 || m_checkingNumber || m_boxes.at(0)->text().isEmpty() || !m_editing)
        return;
    confirmNumber();
}

bool EmployeeEditor::confirmNumber()
{
    const QString number = m_boxes.at(0)->text();
    m_checkingNumber = true;
    bool duplicate = false;
    try {
        duplicate = ArchiveDb::numberExists(number);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
    }
    bool accepted = true;
    if (duplicate && !Messages::ask(this, u"提示"_s, u"该编号已经存在，是否继续？"_s)) {
        m_boxes.at(0)->clear();
        m_boxes.at(0)->setFocus(Qt::OtherFocusReason);
        accepted = false;
    } else {
        m_acceptedNumber = number;
    }
    m_checkingNumber = false;
    return accepted;
}

void EmployeeEditor::runToolbarAction(QAction* button)
{
    const QString key = button->objectName();
    if (key == u"newAction"_s) {
        for (int i = 0; i < 32; ++i)
            m_boxes.at(i)->clear();
        showPlaceholder();
        m_photoPath.clear();
        m_acceptedNumber.clear();
        markClean();
        action(u"newAction"_s)->setEnabled(false);
        action(u"saveAction"_s)->setEnabled(true);
        setEditable(true);
        m_boxes.at(0)->setFocus(Qt::OtherFocusReason);
    } else if (key == u"editAction"_s) {
        action(u"editAction"_s)->setEnabled(false);
        action(u"saveAction"_s)->setEnabled(true);
        action(u"deleteAction"_s)->setEnabled(true);
        setEditable(true);
    } else if (key == u"saveAction"_s) {
        save();
    } else if (key == u"deleteAction"_s) {
        remove();
    } else if (key == u"lookupListsAction"_s) {
        // The lookup lists belong to operators with the system-parameter right.
        if (!m_operator.has(Operator::Right::LookupLists)) {
            Messages::warn(this, u"提示"_s, u"您没有系统参数设置的权限！"_s);
            return;
        }
        LookupListsDialog parameters(this);
        parameters.exec();
    } else if (key == u"closeAction"_s) {
        close();
    }
}

void EmployeeEditor::save()
{
    // A date typed and saved straight from the toolbar never left its box; it is normalised here
    // all the same, so the table only ever holds yyyy-mm-dd or nothing.
    for (int index : kDateBoxes)
        m_boxes.at(index)->setText(ArchiveText::normaliseDate(m_boxes.at(index)->text()));
    const struct {
        int box;
        const char16_t* message;
    } required[] = {{0, u"保存失败,编号不能为空！"},
                    {1, u"保存失败,姓名不能为空！"},
                    {12, u"保存失败,职工类型不能为空！"},
                    {13, u"保存失败,职工所在单位不能为空！"},
                    {14, u"保存失效,职工所在部门不能为空！"}};
    for (const auto& check : required) {
        if (m_boxes.at(check.box)->text().isEmpty()) {
            Messages::warn(this, u"错误"_s, QString::fromUtf16(check.message));
            return;
        }
    }
    // Saving from the toolbar leaves the number box without losing the focus, so the duplicate
    // check of leaving it runs here too, unless the operator already accepted this number.
    if (m_boxes.at(0)->text() != m_acceptedNumber && !confirmNumber())
        return;
    ArchiveDb::Employee employee;
    for (int i = 0; i < 32; ++i)
        employee.fields << m_boxes.at(i)->text();
    employee.photo = m_photoPath;
    try {
        if (m_employeeId != 0) {
            employee.creator = m_operator.name;
            ArchiveDb::updateEmployee(m_employeeId, employee);
        } else {
            employee.creator = m_boxes.at(kCreatorBox)->text();
            ArchiveDb::addEmployee(employee);
        }
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"错误"_s, u"保存失败，"_s + e.message());
        return;
    }
    m_changed = true;
    setEditable(false);
    markClean();
    if (m_employeeId != 0) {
        action(u"editAction"_s)->setEnabled(true);
        action(u"saveAction"_s)->setEnabled(false);
        action(u"deleteAction"_s)->setEnabled(false);
        Messages::info(this, u"提示"_s, u"记录更新成功！"_s);
    } else {
        m_photoPath.clear();
        action(u"newAction"_s)->setEnabled(true);
        action(u"saveAction"_s)->setEnabled(false);
        Messages::info(this, u"提示"_s, u"记录添加成功！"_s);
    }
}

void EmployeeEditor::remove()
{
    if (!Messages::confirmDelete(this, u"提示"_s, u"是否要删除该记录？"_s))
        return;
    try {
        ArchiveDb::deleteEmployee(m_employeeId);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    Messages::info(this, u"提示"_s, u"记录删除成功！"_s);
    close();
}

void EmployeeEditor::addPhoto()
{
    if (m_boxes.at(0)->text().isEmpty() || m_boxes.at(1)->text().isEmpty()) {
        Messages::info(this, u"提示"_s, u"请先录入编号、姓名然后再选择照片！"_s);
        return;
    }
    const QString chosen =
        FileDialogs::openFile(this, u"选择照片"_s, u"图片文件(*.BMP *.JPG *.GIF *.bmp *.jpg *.jpeg *.gif *.png)"_s,
                              u"photo"_s, FileDialogs::StartIn::Pictures);
    if (chosen.isEmpty())
        return;
    if (!QImageReader(chosen).canRead()) {
        Messages::warn(this, u"提示"_s, u"无法读取所选图片，请选择 JPG、BMP 或 GIF 格式的照片。"_s);
        return;
    }
    const QString file = ArchiveText::photoFileName(m_boxes.at(0)->text(), m_boxes.at(1)->text());
    QString problem;
    if (!QDir().mkpath(ProgramHome::photosDir()) ||
        !FileCopy::copyWhole(chosen, ProgramHome::photosDir() + u'/' + file, &problem)) {
        Messages::warn(this, u"提示"_s, u"照片复制失败："_s + problem);
        return;
    }
    showPhotoFile(ProgramHome::photosDir() + u'/' + file);
    m_photoPath = u"/photos/"_s + file;
}

void EmployeeEditor::clearPhoto()
{
    showPlaceholder();
    m_photoPath.clear();
}

void EmployeeEditor::openPhoto()
{
    if (m_photoPath.isEmpty())
        return;
    const QString file = ProgramHome::path() + m_photoPath;
    if (!Desktop::openFile(file))
        Messages::warn(this, u"提示"_s,
                           u"无法打开看图程序。照片文件位于：%1"_s.arg(QDir::toNativeSeparators(file)));
}

void EmployeeEditor::done(int result)
{
    if (m_changed) {
        m_changed = false;
        Q_EMIT employeesChanged();
    }
    FormDialog::done(result);
}
