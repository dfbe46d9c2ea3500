#pragma once

#include <QDialog>

class QPushButton;
class QTableView;
class TextTableModel;

// 缴费基数历史: every row of one employee's 社保基数 and 公积金基数 from a month on, newest first,
// the one in force this month marked; a row entered by mistake can be deleted (the row before it
// then holds again).
class BaseHistoryDialog final : public QDialog {
    Q_OBJECT
public:
    BaseHistoryDialog(qint64 employeeId, const QString& name, int currentMonth, QWidget* parent = nullptr);
    TextTableModel* model() const { return m_model; }

Q_SIGNALS:
    void basesChanged();

private:
    void reload();
    void deleteChosen();

    qint64 m_employeeId;
    int m_currentMonth;
    TextTableModel* m_model;
    QTableView* m_list;
    QPushButton* m_deleteButton;
};
