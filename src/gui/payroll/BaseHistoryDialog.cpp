/*
 * Lists one employee's social and housing fund base history and deletes a chosen row. The widgets
 * are built in code; reload reads InsuranceDb::basesOf and fills the table, keying each row by
 * keyOf so deleteChosen can recover the kind and month it must pass to InsuranceDb::deleteBase.
 * After a delete the list is reloaded and basesChanged tells the owner.
 */
#include "gui/payroll/BaseHistoryDialog.h"

#include "core/TextTableModel.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/MonthHistory.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace Insurance;

namespace {

// The key of a row: its kind and month together.
qint64 keyOf(BaseKind kind, int month)
{
    // Packs month and kind into one number, e.g. month 202607 with a kind whose value is 1 gives
    // 2026071; deleteChosen splits it back with % 10 and / 10, which holds only while int(kind)
    // stays between 0 and 9.
    return qint64(month) * 10 + int(kind);
}

} // namespace

BaseHistoryDialog::BaseHistoryDialog(qint64 employeeId, const QString& name, int currentMonth, QWidget* parent)
    : QDialog(parent), m_employeeId(employeeId), m_currentMonth(currentMonth)
{
    FormParts::setUpDialog(this, u"BaseHistoryDialog"_s, u"缴费基数历史"_s, {});
    auto* intro = new QLabel(u"%1的缴费基数：每行自起始月度起执行，直到同类更晚的一行；“停缴”表示自该月起不再缴纳。"_s.arg(name),
                             this);
    intro->setWordWrap(true);
    m_model = new TextTableModel({u"基数类别"_s, u"起始月度"_s, u"基数"_s, u"说明"_s}, this);
    m_list = new QTableView(this);
    m_list->setObjectName(u"historyList"_s);
    m_list->setAccessibleName(u"缴费基数历史"_s);
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_deleteButton = new QPushButton(u"删除"_s, this);
    m_deleteButton->setObjectName(u"deleteButton"_s);
    // Neither button is auto-default, so neither becomes the default button that Enter presses.
    m_deleteButton->setAutoDefault(false);
    auto* closeButton = new QPushButton(u"关闭"_s, this);
    closeButton->setObjectName(u"closeButton"_s);
    closeButton->setAutoDefault(false);
    connect(m_deleteButton, &QPushButton::clicked, this, &BaseHistoryDialog::deleteChosen);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(twipsSize(6600, 4800));
    reload();
}

void BaseHistoryDialog::reload()
{
    EmployeeBases bases;
    // If reading fails, bases stay empty, so the table is emptied and the delete button disabled.
    Messages::attempt(this, [&] { bases = InsuranceDb::basesOf(m_employeeId); });
    TextTableModel::Rows rows;
    const std::pair<BaseKind, const QList<BaseRow>*> kinds[] = {{BaseKind::Social, &bases.social},
                                                               {BaseKind::HousingFund, &bases.housingFund}};
    for (const auto& [kind, history] : kinds) {
        // inForce returns a pointer into the same list, so the row in force is found by address
        // below.
        const BaseRow* current = MonthHistory::inForce(*history, m_currentMonth);
        // Walks each history from its last entry back, reversing its stored order; all social rows
        // come before the housing fund rows.
        for (qsizetype i = history->size() - 1; i >= 0; --i) {
            const BaseRow& row = history->at(i);
            // The row in force this month is marked, rows starting after this month are marked not
            // yet in force, and older rows get no note.
            const QString note = &row == current ? u"%1 月执行中"_s.arg(m_currentMonth)
                                 : row.fromMonth > m_currentMonth ? u"尚未执行"_s
                                                                  : QString();
            rows.append(keyOf(kind, row.fromMonth), {InsuranceDb::baseKindName(kind), QString::number(row.fromMonth),
                                                     row.base ? row.base->toString() : u"停缴"_s, note});
        }
    }
    m_model->setRows(std::move(rows));
    m_deleteButton->setEnabled(m_model->rowCount() > 0);
}

void BaseHistoryDialog::deleteChosen()
{
    const QModelIndexList chosen = m_list->selectionModel()->selectedRows();
    if (chosen.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请先选择要删除的一行！"_s);
        return;
    }
    const int row = chosen.first().row();
    const qint64 key = m_model->keyAt(row);
    // Recovers kind and month from the row key; textAt(row, 2) is the base cell, which reads 停缴
    // for a row without a base.
    const BaseKind kind = BaseKind(key % 10);
    const int month = int(key / 10);
    if (!Messages::confirmDelete(this, u"提示"_s,
                                 u"确定要删除自 %1 起的%2“%3”吗？"_s.arg(month).arg(InsuranceDb::baseKindName(kind),
                                                                            m_model->textAt(row, 2))))
        return;
    if (!Messages::attempt(this, [&] { InsuranceDb::deleteBase(m_employeeId, kind, month); }))
        return;
    reload();
    Q_EMIT basesChanged();
}
