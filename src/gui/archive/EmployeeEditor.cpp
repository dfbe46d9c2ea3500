/*
 * Edits one employee's master record in a dialog whose line edits are bound to the fields of
 * ArchiveDb::Employee through the kBoxBindings table of member pointers, so showing, reading and
 * walking the boxes all use one shared index. The constructor builds the form, toolbar, completers
 * and read-only entry tabs, and load() must follow to fill them and to choose between viewing an
 * existing record and typing new ones. An event filter on every box does four jobs: it refreshes
 * lookup lists on focus-in, runs list checks, date normalisation and the duplicate-number question
 * on focus-out, and opens the whole list on F4 or Alt+Down. save() repeats those checks before
 * writing, and done() emits employeesChanged once if anything was saved or deleted.
 */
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
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// How a box's list is filled: None has no list, Fixed splits the binding's source on spaces, Item
// reads the lookup list named by source, Units reads the unit names in use, and Departments reads
// the departments of the unit currently typed in unitEdit.
enum class Lookup { None, Fixed, Item, Units, Departments };

using ArchiveDb::Employee;

// A box of the record: where it sits on the form, the field it shows, and how it is filled.
struct BoxBinding {
    // The box's member of the generated form, resolved against m_ui with .* so one static table
    // serves every dialog instance.
    QLineEdit* Ui::EmployeeEditor::*box;
    // The Employee member the box is shown from by showEmployee and read into by typedEmployee.
    QString Employee::*field;
    Lookup lookup = Lookup::None;
    const char16_t* source = nullptr; // fixed values ("男 女") or the lookup list's name
    // Date boxes are passed through ArchiveText::normaliseDate when left and again before saving.
    bool isDate = false;
};

using U = Ui::EmployeeEditor;

// In the order of the record's fields, which is the order the boxes are visited in.
const BoxBinding kBoxBindings[] = {
    {&U::numberEdit, &Employee::number},
    {&U::nameEdit, &Employee::name},
    {&U::nativePlaceEdit, &Employee::nativePlace},
    {&U::addressEdit, &Employee::address},
    {&U::postcodeEdit, &Employee::postcode},
    {&U::sexEdit, &Employee::sex, Lookup::Fixed, u"男 女"},
    {&U::maritalStatusEdit, &Employee::maritalStatus, Lookup::Fixed, u"未婚 已婚"},
    {&U::healthEdit, &Employee::health},
    {&U::nationalityEdit, &Employee::nationality, Lookup::Item, u"民族"},
    {&U::politicalStatusEdit, &Employee::politicalStatus, Lookup::Item, u"政治面貌"},
    {&U::idNumberEdit, &Employee::idNumber},
    {&U::birthDateEdit, &Employee::birthDate, Lookup::None, nullptr, true},
    {&U::employeeTypeEdit, &Employee::employeeType, Lookup::Item, u"职工类型"},
    {&U::unitEdit, &Employee::unit, Lookup::Units},
    {&U::departmentEdit, &Employee::department, Lookup::Departments},
    {&U::phoneEdit, &Employee::phone},
    {&U::mobileEdit, &Employee::mobile},
    {&U::workStartEdit, &Employee::workStart, Lookup::None, nullptr, true},
    {&U::joinedEdit, &Employee::joined, Lookup::None, nullptr, true},
    {&U::formerEducationEdit, &Employee::formerEducation, Lookup::Item, u"学历"},
    {&U::highestEducationEdit, &Employee::highestEducation, Lookup::Item, u"学历"},
    {&U::schoolEdit, &Employee::school},
    {&U::postEdit, &Employee::post, Lookup::Item, u"岗位"},
    {&U::postClassEdit, &Employee::postClass, Lookup::Item, u"岗别"},
    {&U::gradeEdit, &Employee::grade, Lookup::Item, u"档次"},
    {&U::dutyEdit, &Employee::duty, Lookup::Item, u"职务"},
    {&U::titleEdit, &Employee::title, Lookup::Item, u"职称"},
    {&U::sourceEdit, &Employee::source, Lookup::Item, u"来源"},
    {&U::employmentFormEdit, &Employee::employmentForm, Lookup::Item, u"用工形式"},
    {&U::contractStartEdit, &Employee::contractStart, Lookup::None, nullptr, true},
    {&U::contractEndEdit, &Employee::contractEnd, Lookup::None, nullptr, true},
    {&U::remarkEdit, &Employee::remark},
};
// m_boxes, m_lookupLists and m_savedValues each hold one slot per binding in this order, so index
// i means the same box in all of them and in kBoxBindings.
constexpr int kBoxes = int(std::size(kBoxBindings));

// One read-only tab per kind, in this order; buildEntryLists fills m_entryModels in the same
// order, so load() pairs model k with kind k.
const SubRecordKind* const kEntryKinds[] = {&SubRecordKind::family(), &SubRecordKind::resume(),
                                            &SubRecordKind::honours()};

} // namespace

// Builds the form only; nothing is read from the database until load(), and the boxes start
// read-only.
EmployeeEditor::EmployeeEditor(const Operator& who, qint64 employeeId, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::EmployeeEditor), m_operator(who),
      m_employeeId(employeeId)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"EmployeeEditor"_s, appTitle(), {});
    buildToolbar();
    // The toolbar goes above everything else in the dialog's layout, and the tabs take any extra
    // height.
    m_ui->layout->insertWidget(0, m_toolbar);
    m_ui->layout->setStretchFactor(m_ui->tabs, 1);

    // m_boxes.at(i) is the box of kBoxBindings[i] from here on.
    for (const BoxBinding& binding : kBoxBindings)
        m_boxes << (*m_ui).*binding.box;
    // The creator box gets the same width and filter but is not in m_boxes, so eventFilter finds
    // no index for it and passes its events on.
    for (QLineEdit* box : m_boxes + QList<QLineEdit*>{m_ui->creatorEdit}) {
        // Each box is at least as wide as an 18-character sample string plus 12 pixels.
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(u"110105194912310021"_s) + 12);
        box->installEventFilter(this);
    }
    // setEditable walks only m_boxes, so the creator box stays read-only in both modes.
    m_ui->creatorEdit->setReadOnly(true);
    // Only columns 1, 3 and 5 of the record grid grow with the dialog.
    m_ui->recordGrid->setColumnStretch(1, 1);
    m_ui->recordGrid->setColumnStretch(3, 1);
    m_ui->recordGrid->setColumnStretch(5, 1);

    m_ui->photoLabel->setFixedSize(twipsSize(1800, 2400));
    m_ui->photoColumn->setAlignment(m_ui->photoLabel, Qt::AlignHCenter);
    // Watched so that a double-click on the picture opens the photo file.
    m_ui->photoLabel->installEventFilter(this);

    // Must run after m_boxes is filled, because each completer is parented to its box by index.
    attachLookupLists();
    connect(m_ui->addPhotoButton, &QPushButton::clicked, this, &EmployeeEditor::addPhoto);
    connect(m_ui->clearPhotoButton, &QPushButton::clicked, this, &EmployeeEditor::clearPhoto);
    buildEntryLists();

    // Starts in viewing mode with the placeholder picture; load() decides whether typing starts.
    setEditable(false);
    showPlaceholder();
    // Only the bound boxes are registered with watchInputs; load and save reset the baseline with
    // markClean.
    watchInputs(QList<QWidget*>(m_boxes.begin(), m_boxes.end()));
    // Below the toolbar the record scrolls where the screen is too small for it.
    FormParts::fitOnScreen(this, m_ui->tabs);
}

EmployeeEditor::~EmployeeEditor() = default;

// A lookup box takes typing: its list, read afresh whenever the box is entered, shows the entries
// that contain what is typed; F4 or Alt+Down shows the whole list.
void EmployeeEditor::attachLookupLists()
{
    // Appends exactly one entry per binding, null where there is no list, so m_lookupLists keeps
    // the indexing of m_boxes.
    for (int i = 0; i < kBoxes; ++i) {
        if (kBoxBindings[i].lookup == Lookup::None) {
            m_lookupLists << nullptr;
            continue;
        }
        // Each completer gets an empty string model owned by the dialog; offerLookup fills it at
        // every focus-in.
        auto* list = new QCompleter(new QStringListModel(this), m_boxes.at(i));
        list->setCaseSensitivity(Qt::CaseInsensitive);
        // Matches anywhere in an entry, ignoring case, so typing part of a name offers every entry
        // containing it.
        list->setFilterMode(Qt::MatchContains);
        list->setCompletionMode(QCompleter::PopupCompletion);
        list->setMaxVisibleItems(12);
        list->popup()->setObjectName(u"lookupList"_s);
        // Set once here, so the department popup's name is taken while the unit box is still
        // empty.
        list->popup()->setAccessibleName(lookupListName(i));
        m_boxes.at(i)->setCompleter(list);
        // i is captured by value, so each completer's choice is routed to its own box.
        connect(list, qOverload<const QString&>(&QCompleter::activated), this,
                [this, i](const QString& value) { takeLookupValue(i, value); });
        m_lookupLists << list;
    }
}

// Names the list in refusal messages: an Item list by its source name, the department list by the
// unit now typed plus a suffix, and a Fixed or Units list by the box's accessible name.
QString EmployeeEditor::lookupListName(int index) const
{
    switch (kBoxBindings[index].lookup) {
    case Lookup::Item:
        return QString::fromUtf16(kBoxBindings[index].source);
    case Lookup::Departments:
        return m_ui->unitEdit->text() + u"的部门"_s;
    default: // 性别, 婚否, 单位: the box's own name
        return m_boxes.at(index)->accessibleName();
    }
}

void EmployeeEditor::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each button is an action with an object name; action() finds it by that name, and load, save
    // and the start methods toggle the buttons that way.
    auto add = [this](const QString& name, const QString& caption, QStyle::StandardPixmap icon,
                      const std::function<void()>& run) {
        FormParts::addToolButton(m_toolbar, name, style()->standardIcon(icon), caption, run);
    };
    add(u"newAction"_s, u"新增"_s, QStyle::SP_FileDialogNewFolder, [this] { startNewEmployee(); });
    add(u"editAction"_s, u"修改"_s, QStyle::SP_FileDialogDetailedView, [this] { startEditing(); });
    add(u"saveAction"_s, u"保存"_s, QStyle::SP_DialogSaveButton, [this] { save(); });
    // The keyboard's way to the two buttons of typing in new employees.
    for (const auto& [name, keys] : {std::pair{u"newAction"_s, QKeySequence(QKeySequence::New)},
                                     std::pair{u"saveAction"_s, QKeySequence(QKeySequence::Save)}}) {
        // The action was just created by add, so the lookup finds it; the tooltip shows the
        // caption followed by the shortcut in the platform's notation.
        QAction* button = action(name);
        button->setShortcut(keys);
        button->setToolTip(u"%1（%2）"_s.arg(button->text(), keys.toString(QKeySequence::NativeText)));
    }
    add(u"deleteAction"_s, u"删除"_s, QStyle::SP_TrashIcon, [this] { remove(); });
    m_toolbar->addSeparator();
    add(u"lookupListsAction"_s, u"参数设置"_s, QStyle::SP_FileDialogListView, [this] { openLookupLists(); });
    m_toolbar->addSeparator();
    add(u"closeAction"_s, u"退出"_s, QStyle::SP_DialogCloseButton, [this] { close(); });
}

// The family, resume and honour entries, read-only, a tab each.
void EmployeeEditor::buildEntryLists()
{
    for (const SubRecordKind* kind : kEntryKinds) {
        // The headings use the kind's inEditor column choice, the same choice load() passes to
        // ArchiveDb::entries, so the rows line up with the headings.
        auto* model = new TextTableModel(kind->headings(kind->inEditor), this);
        auto* view = new QTableView(m_ui->tabs);
        view->setObjectName(kind->entryListName);
        view->setAccessibleName(kind->title);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        // Columns 0 and 1 are hidden; the kind's editor widths apply from column 2 on, so
        // editorWidths.at(0) sizes column 2.
        view->setColumnHidden(0, true);
        view->setColumnHidden(1, true);
        for (int c = 0; c < kind->editorWidths.size(); ++c)
            view->setColumnWidth(c + 2, twips(kind->editorWidths.at(c)));
        m_entryModels << model;
        m_ui->tabs->addTab(view, kind->title);
    }
}

QAction* EmployeeEditor::action(const QString& name) const
{
    // Null if no action has that name; callers pass only names added in buildToolbar.
    return m_toolbar->findChild<QAction*>(name);
}

// For an existing id it shows the record with 新增 hidden and 保存 and 删除 disabled until 修改; for id 0
// it hides 修改 and 删除 and starts a new employee at once.
bool EmployeeEditor::load()
{
    if (m_employeeId != 0) {
        std::optional<ArchiveDb::Employee> employee;
        // A false return means the read failed and attempt has already shown a message.
        if (!Messages::attempt(this, [&] { employee = ArchiveDb::employee(m_employeeId); }))
            return false;
        // An empty optional means no row has this id.
        if (!employee) {
            Messages::warn(this, u"提示"_s, u"该职工记录已不存在，可能已被删除。"_s);
            return false;
        }
        showEmployee(*employee);
        // Kept for save(), which hands it back to updateEmployee and stores the version that call
        // returns.
        m_version = employee->version;
        action(u"newAction"_s)->setVisible(false);
        action(u"saveAction"_s)->setEnabled(false);
        action(u"deleteAction"_s)->setEnabled(false);
    } else {
        m_ui->creatorEdit->setText(m_operator.name);
        action(u"editAction"_s)->setVisible(false);
        action(u"deleteAction"_s)->setVisible(false);
    }
    // Entry tables are read only for an existing employee; a new one gets empty tables.
    if (!Messages::attempt(this, [&] {
        for (int k = 0; k < m_entryModels.size(); ++k) {
            const SubRecordKind& kind = *kEntryKinds[k];
            m_entryModels.at(k)->setRows(m_employeeId != 0 ? ArchiveDb::entries(kind, m_employeeId, kind.inEditor)
                                                           : TextTableModel::Rows{});
        }
    }))
        return false;
    markClean();
    // Opened for new employees, it is ready for typing at once, as after 新增.
    if (m_employeeId == 0)
        startNewEmployee();
    return true;
}

void EmployeeEditor::showEmployee(const ArchiveDb::Employee& employee)
{
    for (const BoxBinding& binding : kBoxBindings)
        ((*m_ui).*binding.box)->setText(employee.*binding.field);
    m_ui->creatorEdit->setText(employee.creator);
    // The record's own number counts as accepted, so save() asks about a duplicate only if the
    // number is changed.
    m_acceptedNumber = employee.number;
    // These become the values lookupValueAccepted lets through even after they have left their
    // lists.
    rememberSavedValues();
    // The stored photo is relative to ProgramHome::path(); if it is empty or no such file exists,
    // the picture and m_photoPath are left as they were.
    if (!employee.photo.isEmpty() && QFileInfo(ProgramHome::path() + employee.photo).isFile()) {
        showPhotoFile(ProgramHome::path() + employee.photo);
        m_photoPath = employee.photo;
    }
}

void EmployeeEditor::rememberSavedValues()
{
    // One entry per box in m_boxes order; lookupValueAccepted reads them with value(index), which
    // gives an empty string for a missing index.
    m_savedValues.clear();
    for (const QLineEdit* box : std::as_const(m_boxes))
        m_savedValues << box->text();
}

ArchiveDb::Employee EmployeeEditor::typedEmployee() const
{
    ArchiveDb::Employee employee;
    // creator and version are left for save() to set.
    for (const BoxBinding& binding : kBoxBindings)
        employee.*binding.field = ((*m_ui).*binding.box)->text();
    employee.photo = m_photoPath;
    return employee;
}

void EmployeeEditor::showPhotoFile(const QString& file)
{
    const QPixmap picture(file);
    // A file that does not load as an image falls back to the placeholder, so m_hasPhoto is true
    // only while a real picture shows.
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
    // Viewing shows the values read-only rather than greyed out.
    m_editing = on;
    for (QLineEdit* box : std::as_const(m_boxes))
        box->setReadOnly(!on);
    m_ui->addPhotoButton->setEnabled(on);
    m_ui->clearPhotoButton->setEnabled(on);
}

bool EmployeeEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the double-click, so the label gets nothing more from it.
    if (watched == m_ui->photoLabel && event->type() == QEvent::MouseButtonDblClick) {
        openPhoto();
        return true;
    }
    // qobject_cast gives null for anything that is not a line edit, and indexOf then gives -1, as
    // it does for the creator box; such events pass straight on.
    const int i = int(m_boxes.indexOf(qobject_cast<QLineEdit*>(watched)));
    if (i < 0)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Coming back from the list's popup is not entering the box: the list stays as it was, or
        // the entry just chosen would be lost.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            offerLookup(i);
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving for another window or a popup is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leaveBox(i);
    } else if (event->type() == QEvent::KeyPress && m_lookupLists.at(i) && m_editing) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        // Plain Down opens the list only while its popup is hidden; with the popup shown, the key
        // goes on to the usual handling.
        const bool down = key->key() == Qt::Key_Down && !m_lookupLists.at(i)->popup()->isVisible();
        if (key->key() == Qt::Key_F4 || altDown || down) {
            showWholeList(i); // the keyboard's way into the list
            // Consumed so the box does not also handle the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The database-backed cases can throw, so every caller runs this inside Messages::attempt; a box
// with no list gets an empty list.
QStringList EmployeeEditor::lookupValues(int index) const
{
    const BoxBinding& definition = kBoxBindings[index];
    switch (definition.lookup) {
    case Lookup::Fixed:
        // Split on single spaces, so a Fixed source of two words gives two entries.
        return QString::fromUtf16(definition.source).split(u' ');
    case Lookup::Item:
        return OrganisationDb::lookupValues(QString::fromUtf16(definition.source));
    case Lookup::Units:
        return OrganisationDb::unitNamesInUse();
    case Lookup::Departments:
        return OrganisationDb::departmentNamesOf(m_ui->unitEdit->text());
    case Lookup::None:
        break;
    }
    return {};
}

void EmployeeEditor::offerLookup(int index)
{
    // Read afresh at every entry, so entries added meanwhile through 参数设置 are offered.
    QCompleter* list = m_lookupLists.at(index);
    // A box without a list, or any box while viewing, leaves its model untouched.
    if (!list || !m_editing)
        return;
    QStringList values;
    // If the read fails, values stays empty, so the model is emptied after the error message.
    Messages::attempt(this, [&] { values = lookupValues(index); });
    static_cast<QStringListModel*>(list->model())->setStringList(values);
}

void EmployeeEditor::showWholeList(int index)
{
    QCompleter* list = m_lookupLists.at(index);
    // An empty prefix makes the completion model match every entry, so complete() pops up the full
    // list.
    list->setCompletionPrefix(QString());
    list->complete();
    // The box's value is the list's current entry.
    const int row = int(static_cast<QStringListModel*>(list->model())->stringList().indexOf(m_boxes.at(index)->text()));
    if (row >= 0)
        list->popup()->setCurrentIndex(list->completionModel()->index(row, 0));
}

void EmployeeEditor::takeLookupValue(int index, const QString& value)
{
    m_boxes.at(index)->setText(value);
    // After the last box the focus goes to the creator box; moving the focus also runs leaveBox on
    // this box, now holding a value from its own list.
    QLineEdit* next = index + 1 < kBoxes ? m_boxes.at(index + 1) : m_ui->creatorEdit;
    next->setFocus(Qt::OtherFocusReason);
}

bool EmployeeEditor::lookupValueAccepted(int index)
{
    QLineEdit* box = m_boxes.at(index);
    const QString typed = box->text();
    // Empty text passes here; requiredFieldsFilled deals with the boxes that must be filled.
    if (typed.isEmpty() || typed == m_savedValues.value(index))
        return true; // a stored value stays, even when its entry has left the list since
    QStringList values;
    if (!Messages::attempt(this, [&] { values = lookupValues(index); }))
        return false;
    if (values.contains(typed))
        return true;
    // Part of one entry, and of that one only, stands for it.
    const QStringList matching = values.filter(typed, Qt::CaseInsensitive);
    if (matching.size() == 1) {
        box->setText(matching.first());
        return true;
    }
    Messages::warn(this, u"提示"_s,
                   u"“%1”不在“%2”列表中，请从列表中选择（按 F4 打开列表）。"_s.arg(typed, lookupListName(index)));
    // The focus is pulled back, so the operator cannot move on with a refused value.
    box->setFocus(Qt::OtherFocusReason);
    // Selected for typing over; after the box's own handling of the focus it is leaving.
    QTimer::singleShot(0, box, [box] {
        if (box->hasFocus())
            box->selectAll();
    });
    return false;
}

void EmployeeEditor::leaveBox(int index)
{
    // While a refusal is running, a list box losing focus to it skips the list check instead of
    // raising a second warning; it still falls through to the checks below.
    if (m_lookupLists.at(index) && m_editing && !m_refusing) {
        m_refusing = true;
        lookupValueAccepted(index);
        m_refusing = false;
        return;
    }
    // Date boxes have no list, so they reach this point whenever they are left.
    if (kBoxBindings[index].isDate) {
        m_boxes.at(index)->setText(ArchiveText::normaliseDate(m_boxes.at(index)->text()));
        return;
    }
    // Only a non-empty number box while editing reaches the duplicate question; m_checkingNumber
    // keeps the focus changes of that question from starting another.
    if (m_boxes.at(index) != m_ui->numberEdit || m_checkingNumber || m_ui->numberEdit->text().isEmpty() || !m_editing)
        return;
    confirmNumber();
}

bool EmployeeEditor::confirmNumber()
{
    const QString number = m_ui->numberEdit->text();
    m_checkingNumber = true;
    bool duplicate = false;
    // If the lookup fails, duplicate stays false and the number is accepted after the error
    // message.
    Messages::attempt(this, [&] { duplicate = ArchiveDb::numberExists(number); });
    bool accepted = true;
    // Declining clears the box and puts the focus back, so that number cannot be saved without
    // another question.
    if (duplicate && !Messages::ask(this, u"提示"_s, u"该编号已经存在，是否继续？"_s)) {
        m_ui->numberEdit->clear();
        m_ui->numberEdit->setFocus(Qt::OtherFocusReason);
        accepted = false;
    } else {
        // Remembered so save() does not ask again about a number already settled when the box was
        // left.
        m_acceptedNumber = number;
    }
    m_checkingNumber = false;
    return accepted;
}

// 新增 stays disabled until a save succeeds; 保存 is enabled for the fresh record.
void EmployeeEditor::startNewEmployee()
{
    for (QLineEdit* box : std::as_const(m_boxes))
        box->clear();
    showPlaceholder();
    m_photoPath.clear();
    m_acceptedNumber.clear();
    // With empty baselines, every non-empty value typed into a list box is checked against its
    // list.
    rememberSavedValues();
    markClean();
    action(u"newAction"_s)->setEnabled(false);
    action(u"saveAction"_s)->setEnabled(true);
    setEditable(true);
    m_ui->numberEdit->setFocus(Qt::OtherFocusReason);
}

// 删除 becomes available only from here until the next save disables it.
void EmployeeEditor::startEditing()
{
    action(u"editAction"_s)->setEnabled(false);
    action(u"saveAction"_s)->setEnabled(true);
    action(u"deleteAction"_s)->setEnabled(true);
    setEditable(true);
}

void EmployeeEditor::openLookupLists()
{
    // The lookup lists belong to operators with the system-parameter right.
    if (!m_operator.has(Operator::Right::LookupLists)) {
        Messages::warn(this, u"提示"_s, u"您没有系统参数设置的权限！"_s);
        return;
    }
    // Modal; lists changed there reach the boxes at their next focus-in, because offerLookup reads
    // them afresh.
    LookupListsDialog parameters(this);
    parameters.exec();
}

// Shows the first refusal of the required fields; false when one is empty.
bool EmployeeEditor::requiredFieldsFilled()
{
    const struct {
        QLineEdit* box;
        const char16_t* message;
    } required[] = {{m_ui->numberEdit, u"保存失败,编号不能为空！"},
                    {m_ui->nameEdit, u"保存失败,姓名不能为空！"},
                    {m_ui->employeeTypeEdit, u"保存失败,职工类型不能为空！"},
                    {m_ui->unitEdit, u"保存失败,职工所在单位不能为空！"},
                    {m_ui->departmentEdit, u"保存失效,职工所在部门不能为空！"}};
    // Checked in this order; only the first empty box is reported, and the focus is not moved.
    for (const auto& check : required) {
        if (check.box->text().isEmpty()) {
            Messages::warn(this, u"错误"_s, QString::fromUtf16(check.message));
            return false;
        }
    }
    return true;
}

void EmployeeEditor::save()
{
    // A date typed and saved straight from the toolbar never left its box; it is normalised here
    // all the same, so the table only ever holds yyyy-mm-dd or nothing.
    for (int i = 0; i < kBoxes; ++i)
        if (kBoxBindings[i].isDate)
            m_boxes.at(i)->setText(ArchiveText::normaliseDate(m_boxes.at(i)->text()));
    // Required fields come first, then each list box, then the number; any refusal stops the save
    // before anything is written.
    if (!requiredFieldsFilled())
        return;
    for (int i = 0; i < kBoxes; ++i)
        if (m_lookupLists.at(i) && !lookupValueAccepted(i))
            return;
    // Saving from the toolbar leaves the number box without losing the focus, so the duplicate
    // check of leaving it runs here too, unless the operator already accepted this number.
    if (m_ui->numberEdit->text() != m_acceptedNumber && !confirmNumber())
        return;
    // Built only after the checks, since lookupValueAccepted may have replaced a partial value
    // with its full entry.
    ArchiveDb::Employee employee = typedEmployee();
    if (!Messages::attempt(this, [&] {
        // An update sends the version read at load or at the last save, and keeps the returned one
        // for the next save.
        if (m_employeeId != 0) {
            employee.creator = m_operator.name;
            employee.version = m_version;
            m_version = ArchiveDb::updateEmployee(m_employeeId, employee);
        } else {
            // A new record takes its creator from the creator box, which load filled with the
            // operator's name.
            employee.creator = m_ui->creatorEdit->text();
            ArchiveDb::addEmployee(employee);
        }
    }, {.prefix = u"保存失败，"_s, .title = u"错误"_s}))
        return;
    // Kept until done(), which emits employeesChanged once however many saves were made.
    m_changed = true;
    setEditable(false);
    rememberSavedValues();
    markClean();
    if (m_employeeId != 0) {
        action(u"editAction"_s)->setEnabled(true);
        action(u"saveAction"_s)->setEnabled(false);
        action(u"deleteAction"_s)->setEnabled(false);
        Messages::info(this, u"提示"_s, u"记录更新成功！"_s);
    } else {
        // After an add, photoPath() returns empty, while the picture stays on the label until 新增
        // or another photo.
        m_photoPath.clear();
        action(u"newAction"_s)->setEnabled(true);
        action(u"saveAction"_s)->setEnabled(false);
        Messages::info(this, u"提示"_s, u"记录添加成功！"_s);
    }
}

// 删除 is hidden for new employees and disabled until 修改, so this runs only for an existing record.
void EmployeeEditor::remove()
{
    if (!Messages::confirmDelete(this, u"提示"_s, u"是否要删除该记录？"_s))
        return;
    if (!Messages::attempt(this, [&] { ArchiveDb::deleteEmployee(m_employeeId); }))
        return;
    m_changed = true;
    Messages::info(this, u"提示"_s, u"记录删除成功！"_s);
    // Closing goes through done(), which sends employeesChanged because m_changed is now set.
    close();
}

void EmployeeEditor::addPhoto()
{
    const QString number = m_ui->numberEdit->text();
    const QString name = m_ui->nameEdit->text();
    // The number and name make up the stored file's name, so both must be typed first.
    if (number.isEmpty() || name.isEmpty()) {
        Messages::info(this, u"提示"_s, u"请先录入编号、姓名然后再选择照片！"_s);
        return;
    }
    const QString chosen =
        FileDialogs::openFile(this, u"选择照片"_s, u"图片文件(*.BMP *.JPG *.GIF *.bmp *.jpg *.jpeg *.gif *.png)"_s,
                              u"photo"_s, FileDialogs::StartIn::Pictures);
    if (chosen.isEmpty())
        return;
    // Checks that the chosen file's contents form a readable image before anything is copied.
    if (!QImageReader(chosen).canRead()) {
        Messages::warn(this, u"提示"_s, u"无法读取所选图片，请选择 JPG、BMP 或 GIF 格式的照片。"_s);
        return;
    }
    const QString file = ArchiveText::photoFileName(number, name);
    // A failed mkpath gives an empty problem text; otherwise copyWhole's result is used, where an
    // empty optional means the copy succeeded.
    const std::optional<QString> problem = QDir().mkpath(ProgramHome::photosDir())
                                               ? FileCopy::copyWhole(chosen, ProgramHome::photosDir() + u'/' + file)
                                               : QString();
    if (problem) {
        Messages::warn(this, u"提示"_s, u"照片复制失败："_s + *problem);
        return;
    }
    showPhotoFile(ProgramHome::photosDir() + u'/' + file);
    // Stored as a path under the program home, which showEmployee and openPhoto prefix with
    // ProgramHome::path().
    m_photoPath = u"/photos/"_s + file;
}

void EmployeeEditor::clearPhoto()
{
    // Only the shown picture and the stored path are dropped; the copied file stays in the photos
    // folder.
    showPlaceholder();
    m_photoPath.clear();
}

void EmployeeEditor::openPhoto()
{
    // Nothing happens when no path is stored, which includes while the placeholder shows.
    if (m_photoPath.isEmpty())
        return;
    const QString file = ProgramHome::path() + m_photoPath;
    if (!Desktop::openFile(file))
        Messages::warn(this, u"提示"_s,
                           u"无法打开看图程序。照片文件位于：%1"_s.arg(QDir::toNativeSeparators(file)));
}

void EmployeeEditor::done(int result)
{
    // Every way of closing goes through here; the flag is reset before emitting, so the signal
    // goes out at most once per batch of changes.
    if (m_changed) {
        m_changed = false;
        Q_EMIT employeesChanged();
    }
    FormDialog::done(result);
}
