#pragma once

#include "core/Operator.h"
#include "core/archive/ArchiveDb.h"

#include "gui/FormDialog.h"

#include <QScopedPointer>

class QAction;
class QCompleter;
class QLineEdit;
class TextTableModel;
class QToolBar;

namespace Ui {
class EmployeeEditor;
}

// One employee's master record: viewed, added, changed or deleted, with the photo; the family,
// resume and honour entries shown read-only.
class EmployeeEditor final : public FormDialog {
    Q_OBJECT
public:
    // Opens the employee `employeeId`, or prepares for new employees when it is 0.
    EmployeeEditor(const Operator& who, qint64 employeeId, QWidget* parent = nullptr);
    ~EmployeeEditor() override;
    // Reads the employee; false (after a message) when it cannot be read.
    bool load();

    QString photoPath() const { return m_photoPath; }
    bool photoShown() const { return m_hasPhoto; } // a photo rather than the placeholder

public Q_SLOTS:
    void startNewEmployee();
    void startEditing();
    void openLookupLists();
    void addPhoto();
    void clearPhoto();
    void openPhoto();

Q_SIGNALS:
    // Sent when the dialog closes after at least one save or delete, so the browser reloads.
    void employeesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void buildToolbar();
    void buildEntryLists();
    void showEmployee(const ArchiveDb::Employee& employee);
    ArchiveDb::Employee typedEmployee() const;
    bool requiredFieldsFilled();
    void attachLookupLists();
    QStringList lookupValues(int index) const; // throws conn::DbError
    QString lookupListName(int index) const;
    void offerLookup(int index);
    void showWholeList(int index);
    // Takes the entry chosen in the list and moves on to the next box.
    void takeLookupValue(int index, const QString& value);
    // A typed value is an entry of the box's list (or its stored value); refused with a message
    // naming the list otherwise, the focus back in the box.
    bool lookupValueAccepted(int index);
    void rememberSavedValues();
    void leaveBox(int index);
    // Asks about a 编号 that another employee has; false when the operator declines.
    bool confirmNumber();
    void save();
    void remove();
    void setEditable(bool on);
    void showPhotoFile(const QString& file);
    void showPlaceholder();
    QAction* action(const QString& name) const;

    QScopedPointer<Ui::EmployeeEditor> m_ui;
    Operator m_operator;
    qint64 m_employeeId;
    QString m_version; // the record's version as shown, so a save never overwrites another clerk's
    QToolBar* m_toolbar;
    QList<QLineEdit*> m_boxes; // the record's fields from 编号 to 备注
    QList<QCompleter*> m_lookupLists; // per box, null for a box without a list
    QStringList m_savedValues;        // the boxes as loaded or last saved
    QList<TextTableModel*> m_entryModels; // family, resume, honours
    QString m_photoPath;
    bool m_changed = false;
    bool m_hasPhoto = false;
    bool m_checkingNumber = false;
    bool m_editing = false;
    bool m_refusing = false;
    QString m_acceptedNumber; // a 编号 the operator kept, or the record's own
};
