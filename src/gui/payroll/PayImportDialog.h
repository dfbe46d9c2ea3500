#pragma once

#include "core/Operator.h"
#include "export/PayImportSheet.h"

#include <QDialog>
#include <QScopedPointer>

#include <optional>
#include <vector>

class TextTableModel;

namespace Ui {
class PayImportDialog;
}

// 导入本月数据: payroll items from a workbook or CSV file into the month's payments or into the
// standing records, rows found by 编号 (or a unique 姓名); a preview lists old → new for every cell
// that changes and the month's total before and after; all or nothing, the refused rows written
// beside the file with 错误原因.
class PayImportDialog final : public QDialog {
    Q_OBJECT
public:
    // `month` (yyyymm) whose payments the import changes; empty when there is none to change.
    PayImportDialog(const Operator& who, const QString& month, QWidget* parent = nullptr);
    ~PayImportDialog() override;
    TextTableModel* preview() const { return m_preview; }
    void openFile(const QString& path);

Q_SIGNALS:
    void payrollChanged();

private:
    void chooseFile();
    void readAndCheck();
    void check();
    void showPlan(const PayImport::Plan& plan);
    void clearPreview(const QString& why);
    void importRows();
    void reportRefused(const QMap<int, QString>& refused);
    void writeTemplate();
    PayImport::Target target() const;

    QScopedPointer<Ui::PayImportDialog> m_ui;
    const Operator m_operator;
    const QString m_month;
    TextTableModel* m_preview;
    std::optional<PayImportSheet::Layout> m_layout;
    std::vector<PayImport::Candidate> m_rows; // as read for the preview shown
    bool m_rowsRead = false;
    std::optional<PayImport::Plan> m_plan; // the preview shown
};
