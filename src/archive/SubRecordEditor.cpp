/*
 * Builds one dialog from a SubRecordKind: a top band with a name search, a picker list of
 * employees, a list of the picked employee's entries, and a form whose fields come from the kind.
 * The constructor loads the picker with everyone through mSql. Clicking an employee sets mZgid,
 * loads that employee's entries and fills the number and name boxes. Clicking an entry sets
 * mEntryId and enables delete. Add reads the fields in kind order, checks the required ones, saves
 * and reloads; search swaps mSql and clears every selection. Date fields are normalised on
 * focus-out and again just before add.
 */
#include "SubRecordEditor.h"

#include "ArchiveDb.h"
#include "ArchiveText.h"
#include "FormParts.h"
#include "TextTableModel.h"
#include "Twips.h"
#include "UiServices.h"
#include "gPublic.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Every list is read-only with single whole-row selection; the fixed row height is the font height
// plus 6 pixels.
QTableView* makeList(QWidget* parent, const QString& name, TextTableModel* model)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setWordWrap(false);
    return view;
}

// The constructor puts only editable combo boxes and QLineEdits into m_fields, so anything that is
// not a combo is taken to be a line edit.
QString fieldText(QWidget* field)
{
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    return static_cast<QLineEdit*>(field)->text();
}

} // namespace

// m_kind holds a reference, so the kind passed in must outlive the dialog.
SubRecordEditor::SubRecordEditor(const SubRecordKind& kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_kind(kind)
{
    FormParts::setUpDialog(this, kind.form, AppTitle(), twipsSize(10575, kind.heightTwips));

    // The band: title on the left, the name search on the right.
    auto* Picture3 = new QWidget(this);
    Picture3->setObjectName(u"Picture3"_s);
    Picture3->setFixedHeight(twips(495) + 8);
    Picture3->setStyleSheet(u"QWidget#Picture3 { background: palette(highlight); } QLabel { color: white; }"_s);
    auto* Label3 = new QLabel(kind.title, Picture3);
    Label3->setStyleSheet(u"font-weight: bold;"_s);
    auto* Label6 = new QLabel(u"按职工姓名"_s, Picture3);
    txtCZ = new QLineEdit(Picture3);
    txtCZ->setObjectName(u"txtCZ"_s);
    FormParts::labelFor(Label6, txtCZ);
    auto* cmdCZ = new QPushButton(u"查"_s, Picture3);
    cmdCZ->setObjectName(u"cmdCZ"_s);
    auto* band = new QHBoxLayout(Picture3);
    band->setContentsMargins(8, 2, 8, 2);
    band->addWidget(Label3);
    band->addStretch();
    band->addWidget(Label6);
    band->addWidget(txtCZ);
    band->addWidget(cmdCZ);

    // Column 0 holds the hidden zgid; lvwZGXX_Click reads the number from column 1 and the name
    // from column 2.
    m_employees = new TextTableModel({u"zgid"_s, u"编号"_s, u"职工姓名"_s, u"职务"_s, u"出生日期"_s}, this);
    lvwZGXX = makeList(this, u"lvwZGXX"_s, m_employees);
    lvwZGXX->setAccessibleName(u"职工信息"_s);
    lvwZGXX->setColumnHidden(0, true);
    // Entry 0 only pads the array so that its indexes match the columns; the hidden column 0 is
    // never sized.
    const int widths[] = {0, 1600, 1700, 1700, 1700};
    for (int c = 1; c < 5; ++c)
        lvwZGXX->setColumnWidth(c, twips(widths[c]));

    // Columns are key, link, name, then the kind's listed columns from index 3 on, so column 5 is
    // the third listed column; the key and link columns are hidden.
    m_entries = new TextTableModel(QStringList{kind.keyColumn, kind.linkColumn, u"职工姓名"_s} + kind.listedColumns, this);
    m_entryList = makeList(this, kind.entryList, m_entries);
    m_entryList->setAccessibleName(kind.title);
    m_entryList->setColumnHidden(0, true);
    m_entryList->setColumnHidden(1, true);
    m_entryList->setColumnWidth(5, twips(2300));

    auto* Frame1 = new QGroupBox(kind.frameCaption, this);
    Frame1->setObjectName(u"Frame1"_s);
    auto* grid = new QGridLayout(Frame1);
    // Fields fill two per grid row: index i goes to row i/2, with its label in column (i%2)*2 and
    // the field just right of it. For example, index 3 lands in row 1 with the label in column 2
    // and the field in column 3.
    auto addField = [&](const QString& caption, QWidget* field, int index) {
        auto* label = new QLabel(caption, Frame1);
        FormParts::labelFor(label, field);
        grid->addWidget(label, index / 2, (index % 2) * 2);
        grid->addWidget(field, index / 2, (index % 2) * 2 + 1);
    };
    txtBH = new QLineEdit(Frame1);
    txtBH->setObjectName(u"txtBH"_s);
    txtBH->setEnabled(false);
    txtZGXM = new QLineEdit(Frame1);
    txtZGXM->setObjectName(u"txtZGXM"_s);
    txtZGXM->setEnabled(false);
    addField(u"编    号"_s, txtBH, 0);
    addField(u"职工姓名"_s, txtZGXM, 1);
    // Indexes 0 and 1 are taken by the number and name boxes, so the kind's fields start at 2.
    int index = 2;
    for (const SubRecordField& definition : kind.fields) {
        QWidget* field = nullptr;
        // The relation box is an editable combo with preset relations that starts blank; when a
        // kind has several such fields, comGX points to the last one.
        if (definition.isRelationBox) {
            comGX = new QComboBox(Frame1);
            comGX->setEditable(true);
            comGX->addItems({u"父亲"_s, u"母亲"_s, u"丈夫"_s, u"妻子"_s, u"儿子"_s, u"女儿"_s});
            comGX->setCurrentIndex(-1);
            comGX->clearEditText();
            field = comGX;
        } else {
            auto* edit = new QLineEdit(Frame1);
            if (definition.maxLength > 0)
                edit->setMaxLength(definition.maxLength);
            // The dialog filters its date fields' events, so leaving one rewrites its text in
            // normal form.
            if (definition.isDate)
                edit->installEventFilter(this);
            field = edit;
        }
        field->setObjectName(definition.control);
        // m_fields follows the order of kind.fields, and normaliseDates and cmdTJ_Click rely on
        // that to pair them by index.
        m_fields << field;
        addField(definition.label, field, index++);
    }
    auto* cmdTJ = new QPushButton(u"添加(&O)"_s, Frame1);
    cmdTJ->setObjectName(u"cmdTJ"_s);
    cmdSC = new QPushButton(u"删除(&X)"_s, Frame1);
    cmdSC->setObjectName(u"cmdSC"_s);
    cmdSC->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdTJ);
    buttons->addWidget(cmdSC);
    // The buttons go in the first row after the last field. With 3 kind fields, index ends at 5,
    // the fields fill rows 0 to 2 and the buttons take row (5+1)/2 = 3.
    grid->addLayout(buttons, (index + 1) / 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* Label4 = new QLabel(u"职工信息"_s, this);
    auto* Label5 = new QLabel(kind.title, this);
    auto* right = new QVBoxLayout;
    right->addWidget(Label4);
    right->addWidget(lvwZGXX, 3);
    right->addWidget(Label5);
    right->addWidget(m_entryList, 2);
    right->addWidget(Frame1);
    auto* body = new QHBoxLayout;
    body->addWidget(FormParts::sidePicture(this, u"bg/bg1.jpg"_s, 1695));
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(Picture3);
    layout->addLayout(body, 1);

    // Both clicked and activated pick the employee, so the keyboard works as well as the mouse.
    connect(lvwZGXX, &QTableView::clicked, this, &SubRecordEditor::lvwZGXX_Click);
    connect(lvwZGXX, &QTableView::activated, this, &SubRecordEditor::lvwZGXX_Click);
    connect(m_entryList, &QTableView::clicked, this, &SubRecordEditor::entryList_Click);
    connect(cmdTJ, &QPushButton::clicked, this, &SubRecordEditor::cmdTJ_Click);
    connect(cmdSC, &QPushButton::clicked, this, &SubRecordEditor::cmdSC_Click);
    connect(cmdCZ, &QPushButton::clicked, this, &SubRecordEditor::cmdCZ_Click);
    connect(txtCZ, &QLineEdit::returnPressed, this, &SubRecordEditor::cmdCZ_Click);

    // The picker starts with the query for every employee; cmdCZ_Click later replaces it.
    mSql = ArchiveDb::pickerAll();
    LoadEmployeeList();
    mEntryId = 0;
}

// Looks the name up among the QLineEdit children only, so a relation combo is not returned, and
// the result is nullptr when no child has that name.
QLineEdit* SubRecordEditor::field(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

void SubRecordEditor::showRefusal(const QString& message)
{
    Ui::Messages::warn(this, u"提示"_s, message);
}

// Runs whatever query mSql holds; on a database error the picker is emptied and the message is
// shown.
void SubRecordEditor::LoadEmployeeList()
{
    try {
        m_employees->setRows(ArchiveDb::loadPicker(mSql));
    } catch (const conn::DbError& e) {
        m_employees->clear();
        showRefusal(e.message());
    }
}

// Loads the entries that belong to mZgid, which stays 0 until an employee has been clicked.
void SubRecordEditor::LoadEntryList()
{
    try {
        m_entries->setRows(ArchiveDb::entries(m_kind, mZgid, m_kind.listedColumns));
    } catch (const conn::DbError& e) {
        m_entries->clear();
        showRefusal(e.message());
    }
}

// Does nothing when the list is empty or has no current row. Otherwise a new employee also clears
// the entry choice, because the old entry belonged to someone else.
void SubRecordEditor::lvwZGXX_Click()
{
    const QModelIndex current = lvwZGXX->currentIndex();
    if (m_employees->rowCount() == 0 || !current.isValid())
        return;
    mZgid = m_employees->keyAt(current.row());
    LoadEntryList();
    txtBH->setText(m_employees->textAt(current.row(), 1));
    txtZGXM->setText(m_employees->textAt(current.row(), 2));
    mEntryId = 0;
    cmdSC->setEnabled(false);
}

// Deleting is enabled only once an entry has been chosen.
void SubRecordEditor::entryList_Click()
{
    const QModelIndex current = m_entryList->currentIndex();
    if (m_entries->rowCount() == 0 || !current.isValid())
        return;
    mEntryId = m_entries->keyAt(current.row());
    cmdSC->setEnabled(true);
}

// Walks kind.fields by index and uses the same index in m_fields, which holds because both lists
// are in the same order.
void SubRecordEditor::normaliseDates()
{
    for (int i = 0; i < m_kind.fields.size(); ++i)
        if (m_kind.fields.at(i).isDate) {
            auto* edit = static_cast<QLineEdit*>(m_fields.at(i));
            edit->setText(ArchiveText::normaliseDate(edit->text()));
        }
}

// Focus lost to a window switch or a popup leaves the text alone; any other focus-out normalises
// it. The event is always handed on.
bool SubRecordEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                edit->setText(ArchiveText::normaliseDate(edit->text()));
    }
    return QDialog::eventFilter(watched, event);
}

// The number box is filled only by an employee click and emptied by a search, so an empty box
// means no employee is currently picked.
void SubRecordEditor::cmdTJ_Click()
{
    if (txtBH->text().isEmpty()) {
        showRefusal(u"请先选择职工！"_s);
        return;
    }
    normaliseDates(); // as leaving the field would
    QStringList values;
    for (int i = 0; i < m_kind.fields.size(); ++i) {
        const QString text = fieldText(m_fields.at(i));
        // The first empty required field stops the add and takes focus; nothing is saved.
        if (!m_kind.fields.at(i).requiredMessage.isEmpty() && text.isEmpty()) {
            showRefusal(m_kind.fields.at(i).requiredMessage);
            m_fields.at(i)->setFocus();
            return;
        }
        values << text;
    }
    // When the save fails, the fields keep what was typed so it can be tried again.
    try {
        ArchiveDb::addEntry(m_kind, mZgid, txtZGXM->text(), values);
    } catch (const conn::DbError& e) {
        showRefusal(e.message());
        return;
    }
    // After a successful save, every field is reset, the combos to blank edit text, before the
    // list is reloaded.
    for (QWidget* field : m_fields) {
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
        } else {
            static_cast<QLineEdit*>(field)->clear();
        }
    }
    LoadEntryList();
}

// mEntryId is 0 whenever no entry is chosen, because each reload path sets it back to 0.
void SubRecordEditor::cmdSC_Click()
{
    if (mEntryId == 0) {
        showRefusal(u"请先选择成员！"_s);
        return;
    }
    try {
        ArchiveDb::deleteEntry(m_kind, mEntryId);
    } catch (const conn::DbError& e) {
        showRefusal(e.message());
        return;
    }
    LoadEntryList();
    mEntryId = 0;
    cmdSC->setEnabled(false);
}

// The search text goes to the query as typed, even when empty. The number, name, entries and entry
// choice are cleared; mZgid keeps its old value, but add stays refused while the number box is
// empty.
void SubRecordEditor::cmdCZ_Click()
{
    mSql = ArchiveDb::pickerByName(txtCZ->text());
    LoadEmployeeList();
    m_entries->clear();
    txtBH->clear();
    txtZGXM->clear();
    mEntryId = 0;
    cmdSC->setEnabled(false);
}
