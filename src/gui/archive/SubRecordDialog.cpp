/*
 * Adds and deletes entries of one SubRecordKind for an employee picked from a searchable list. The
 * constructor builds the employee list, the entry list and the kind's own input fields from the
 * kind's definition, then loads every employee. Choosing an employee row, by click or by keyboard,
 * sets m_employeeId, reloads its entries and copies its number and name into the form; choosing an
 * entry sets m_entryId and enables 删除. addEntry reads the fields in the order of m_kind.fields,
 * which m_fields mirrors index for index. Searching by name replaces the stored query and clears
 * the current choice.
 */
#include "gui/archive/SubRecordDialog.h"
#include "ui_SubRecordDialog.h"

#include "core/AppInfo.h"
#include "core/TextTableModel.h"
#include "core/archive/ArchiveDb.h"
#include "core/archive/ArchiveText.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Read-only, one whole row selected at a time, with fixed rows of the font's height plus 6 pixels.
void setUpList(QTableView* view, TextTableModel* model)
{
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setWordWrap(false);
}

// buildFields makes only editable combo boxes and line edits, so anything that is not a combo is
// treated as a line edit.
QString fieldText(QWidget* field)
{
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    return static_cast<QLineEdit*>(field)->text();
}

} // namespace

SubRecordDialog::SubRecordDialog(const SubRecordKind& kind, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::SubRecordDialog), m_kind(kind)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, kind.objectName, appTitle(), twipsSize(10575, kind.heightTwips));
    FormParts::showSidePicture(m_ui->sidePicture, u"bg/bg1.jpg"_s, 1695);
    m_ui->searchBand->setFixedHeight(twips(495) + 8);
    m_ui->searchBand->setStyleSheet(u"QWidget#searchBand { background: palette(highlight); } QLabel { color: white; }"_s);
    m_ui->titleLabel->setText(kind.title);
    m_ui->entriesLabel->setText(kind.title);
    m_ui->layout->setStretchFactor(m_ui->body, 1);
    m_ui->body->setStretchFactor(m_ui->right, 1);
    m_ui->right->setStretchFactor(m_ui->employeeList, 3);
    m_ui->right->setStretchFactor(m_ui->entryList, 2);

    buildLists();
    // buildFields returns the grid slot after the last field, and (slot + 1) / 2 is the first free
    // row: four fields end at slot 6, so the buttons go on row 3.
    const int nextField = buildFields();
    buildButtons((nextField + 1) / 2);

    // A choice made with the mouse or the keyboard is the same choice.
    connect(m_ui->employeeList, &QTableView::clicked, this, &SubRecordDialog::chooseEmployee);
    // Both signals call chooseEmployee, which reads the current index itself, so a click on the
    // already current row still reloads.
    connect(m_ui->employeeList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SubRecordDialog::chooseEmployee);
    connect(m_ui->entryList, &QTableView::clicked, this, &SubRecordDialog::chooseEntry);
    connect(m_ui->entryList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SubRecordDialog::chooseEntry);
    connect(m_addButton, &QPushButton::clicked, this, &SubRecordDialog::addEntry);
    connect(m_deleteButton, &QPushButton::clicked, this, &SubRecordDialog::deleteEntry);
    connect(m_ui->searchButton, &QPushButton::clicked, this, &SubRecordDialog::searchByName);
    connect(m_ui->searchEdit, &QLineEdit::returnPressed, this, &SubRecordDialog::searchByName);

    // The query is kept in m_query, so loadEmployees always repeats the latest search; it starts
    // with every employee.
    m_query = ArchiveDb::pickerAll();
    loadEmployees();
    // Only the kind's fields are registered with watchInputs; addEntry calls markClean after a
    // successful add.
    watchInputs(m_fields);
    FormParts::fitOnScreen(this); // a small screen, or a large scale, scrolls the dialog
    m_ui->searchEdit->setFocus(); // no employee is chosen until the operator goes to the list
}

void SubRecordDialog::buildLists()
{
    // Column 0 is hidden; chooseEmployee copies columns 1 and 2 into the number and name boxes.
    m_employees = new TextTableModel({u"employeeId"_s, u"编号"_s, u"职工姓名"_s, u"职务"_s, u"出生日期"_s}, this);
    setUpList(m_ui->employeeList, m_employees);
    m_ui->employeeList->setColumnHidden(0, true);
    // Widths are passed through twips(); column 0's value is unused because that column is hidden.
    const int widths[] = {0, 1600, 1700, 1700, 1700};
    for (int c = 1; c < 5; ++c)
        m_ui->employeeList->setColumnWidth(c, twips(widths[c]));

    // The employee's name comes first among the listed values, ahead of the kind's own.
    m_entries = new TextTableModel(m_kind.headings(listedValues()), this);
    setUpList(m_ui->entryList, m_entries);
    m_ui->entryList->setObjectName(m_kind.entryListName);
    m_ui->entryList->setAccessibleName(m_kind.title);
    m_ui->entryList->setColumnHidden(0, true);
    m_ui->entryList->setColumnHidden(1, true);
    m_ui->entryList->setColumnWidth(5, twips(2300));
}

int SubRecordDialog::buildFields()
{
    // The kind's own fields follow the employee's number and name, two to a row.
    m_ui->editGroup->setTitle(m_kind.frameCaption);
    // Slots 0 and 1 are the number and name at row 0; slot n goes to row n / 2, with its label in
    // column (n % 2) * 2 and the field beside it, so slot 3 is row 1, label column 2, field column
    // 3.
    int index = 2;
    for (const SubRecordField& definition : m_kind.fields) {
        QWidget* field = nullptr;
        if (definition.isRelationBox) {
            auto* relation = new QComboBox(m_ui->editGroup);
            relation->setEditable(true);
            relation->addItems({u"父亲"_s, u"母亲"_s, u"丈夫"_s, u"妻子"_s, u"儿子"_s, u"女儿"_s});
            // The relation offers common choices but takes any typed text, and it starts blank
            // rather than on the first item.
            relation->setCurrentIndex(-1);
            relation->clearEditText();
            field = relation;
        } else {
            auto* edit = new QLineEdit(m_ui->editGroup);
            if (definition.maxLength > 0)
                edit->setMaxLength(definition.maxLength);
            // Only date line edits get the filter, so the normalising in eventFilter applies to
            // them alone.
            if (definition.isDate)
                edit->installEventFilter(this);
            field = edit;
        }
        field->setObjectName(definition.objectName);
        m_fields << field;
        auto* label = new QLabel(definition.label, m_ui->editGroup);
        FormParts::labelFor(label, field);
        m_ui->editGrid->addWidget(label, index / 2, (index % 2) * 2);
        m_ui->editGrid->addWidget(field, index / 2, (index % 2) * 2 + 1);
        ++index;
    }
    return index;
}

void SubRecordDialog::buildButtons(int row)
{
    m_addButton = new QPushButton(u"添加(&O)"_s, m_ui->editGroup);
    m_addButton->setObjectName(u"addButton"_s);
    m_deleteButton = new QPushButton(u"删除(&X)"_s, m_ui->editGroup);
    m_deleteButton->setObjectName(u"deleteButton"_s);
    m_deleteButton->setEnabled(false);
    // Neither button becomes the dialog's default when it takes the focus.
    for (QPushButton* button : {m_addButton, m_deleteButton})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    m_ui->editGrid->addLayout(buttons, row, 0, 1, 4);
    m_ui->editGrid->setColumnStretch(1, 1);
    m_ui->editGrid->setColumnStretch(3, 1);
    // Tab runs from the name box through the kind's fields in order, then to 添加 and 删除.
    QWidget* previous = m_ui->employeeNameEdit;
    for (QWidget* next : std::as_const(m_fields)) {
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, m_addButton);
    setTabOrder(m_addButton, m_deleteButton);
}

SubRecordDialog::~SubRecordDialog() = default;

QLineEdit* SubRecordDialog::field(const QString& name) const
{
    // Searches all children by object name; a combo or an unknown name gives null.
    return findChild<QLineEdit*>(name);
}

QList<EntryValue> SubRecordDialog::listedValues() const
{
    return QList<EntryValue>{&SubRecordEntry::employeeName} + m_kind.listed;
}

void SubRecordDialog::showRefusal(const QString& message)
{
    Messages::warn(this, u"提示"_s, message);
}

void SubRecordDialog::loadEmployees()
{
    // On failure the list is emptied after the message, so no old rows stay to be chosen.
    if (!Messages::attempt(this, [&] { m_employees->setRows(ArchiveDb::loadPicker(m_query)); }))
        m_employees->clear();
}

void SubRecordDialog::loadEntries()
{
    if (!Messages::attempt(this, [&] { m_entries->setRows(ArchiveDb::entries(m_kind, m_employeeId, listedValues())); }))
        m_entries->clear();
}

void SubRecordDialog::chooseEmployee()
{
    const QModelIndex current = m_ui->employeeList->currentIndex();
    // Signals that arrive with no current row, or while the list is empty, change nothing.
    if (m_employees->rowCount() == 0 || !current.isValid())
        return;
    m_employeeId = m_employees->keyAt(current.row());
    loadEntries();
    m_ui->numberEdit->setText(m_employees->textAt(current.row(), 1));
    m_ui->employeeNameEdit->setText(m_employees->textAt(current.row(), 2));
    // A newly chosen employee starts with no entry chosen, so 删除 stays off until chooseEntry.
    m_entryId = 0;
    m_deleteButton->setEnabled(false);
}

void SubRecordDialog::chooseEntry()
{
    const QModelIndex current = m_ui->entryList->currentIndex();
    if (m_entries->rowCount() == 0 || !current.isValid())
        return;
    m_entryId = m_entries->keyAt(current.row());
    m_deleteButton->setEnabled(true);
}

void SubRecordDialog::normaliseDates()
{
    for (int i = 0; i < m_kind.fields.size(); ++i)
        if (m_kind.fields.at(i).isDate) {
            // m_fields holds one widget per kind field, so index i is the widget of
            // m_kind.fields.at(i).
            auto* edit = static_cast<QLineEdit*>(m_fields.at(i));
            edit->setText(ArchiveText::normaliseDate(edit->text()));
        }
}

bool SubRecordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Only date line edits are filtered; losing the focus to another window or a popup leaves
        // the text as typed.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                edit->setText(ArchiveText::normaliseDate(edit->text()));
    }
    return QDialog::eventFilter(watched, event);
}

void SubRecordDialog::addEntry()
{
    // The number box is filled only by choosing an employee and cleared by a search, so an empty
    // box means no employee is chosen.
    if (m_ui->numberEdit->text().isEmpty()) {
        showRefusal(u"请先选择职工！"_s);
        return;
    }
    normaliseDates(); // as leaving the field would
    SubRecordEntry entry;
    entry.employeeId = m_employeeId;
    entry.employeeName = m_ui->employeeNameEdit->text();
    for (int i = 0; i < m_kind.fields.size(); ++i) {
        const SubRecordField& definition = m_kind.fields.at(i);
        const QString text = fieldText(m_fields.at(i));
        // Fields are checked in order, and the first empty required one stops the add with its own
        // message and takes the focus.
        if (!definition.requiredMessage.isEmpty() && text.isEmpty()) {
            showRefusal(definition.requiredMessage);
            m_fields.at(i)->setFocus();
            return;
        }
        entry.*definition.value = text;
    }
    if (!Messages::attempt(this, [&] { ArchiveDb::addEntry(m_kind, entry); }))
        return;
    // After a successful add, every field returns to blank, with relation combos left with no item
    // chosen, as when the dialog opened.
    for (QWidget* field : m_fields) {
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
        } else {
            static_cast<QLineEdit*>(field)->clear();
        }
    }
    markClean();
    loadEntries();
}

void SubRecordDialog::deleteEntry()
{
    if (m_entryId == 0) {
        showRefusal(u"请先选择成员！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] { ArchiveDb::deleteEntry(m_kind, m_entryId); }))
        return;
    loadEntries();
    // No entry stays chosen after a delete, so 删除 is off again until the next choice.
    m_entryId = 0;
    m_deleteButton->setEnabled(false);
}

void SubRecordDialog::searchByName()
{
    // m_employeeId keeps its old value, but the number box is cleared, so addEntry refuses until a
    // new employee is chosen.
    m_query = ArchiveDb::pickerByName(m_ui->searchEdit->text());
    loadEmployees();
    m_entries->clear();
    m_ui->numberEdit->clear();
    m_ui->employeeNameEdit->clear();
    m_entryId = 0;
    m_deleteButton->setEnabled(false);
}
