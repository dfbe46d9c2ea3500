#pragma once

#include "core/TextTableModel.h"

#include <QDialog>

#include <optional>

class QTableView;

// "请选择职工": a list under the band "双击选择职工"; a double-click (or Enter) on a row chooses it and
// closes the picker. Configured with the columns to show; the row's key is what is chosen.
class RecordPicker final : public QDialog {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        int widthTwips; // 0: hidden; -1: the list's default
    };
    RecordPicker(const QList<Column>& columns, TextTableModel::Rows rows, const QSize& sizeTwips, QWidget* parent);

    // The chosen row's key, or 0 when nothing was chosen, and the texts of its columns.
    qint64 chosenKey() const { return m_chosen; }
    QStringList chosenTexts() const { return m_chosenTexts; }
    QTableView* list() const { return m_list; }

    // An employee of the archive whose name contains `name`, chosen by the operator from 姓名, 职务,
    // 单位 and 部门; nothing when the picker was closed or the list could not be read (then the
    // operator was told why).
    struct Employee {
        qint64 employeeId = 0;
        QString name, duty, unit, department;
    };
    static std::optional<Employee> pickEmployee(const QString& name, QWidget* parent);

private:
    void choose();

    TextTableModel* m_model;
    QTableView* m_list;
    qint64 m_chosen = 0;
    QStringList m_chosenTexts;
};
