#pragma once

#include "core/Operator.h"
#include "export/ArchiveImportSheet.h"

#include <QDialog>
#include <QScopedPointer>

#include <optional>
#include <vector>

class QComboBox;
class TextTableModel;

namespace Ui {
class ArchiveImportDialog;
}

// 导入Excel of the archive: a workbook or CSV file chosen, its columns matched to the archive's
// fields (the archive export's headings, or as the clerk maps them, remembered for next time),
// every row checked and listed with its problems, then the good rows imported in one transaction
// and the refused ones written beside the file with 错误原因.
class ArchiveImportDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ArchiveImportDialog(const Operator& who, QWidget* parent = nullptr);
    ~ArchiveImportDialog() override;
    TextTableModel* preview() const { return m_preview; }
    // Opens the file as if chosen in the file dialog.
    void openFile(const QString& path);

Q_SIGNALS:
    void employeesChanged();

private:
    void chooseFile();
    void showMapping();
    void mappingChosen(int sheetColumn, int field);
    void readAndCheck();
    void check();
    void showPlan(const ArchiveImport::Plan& plan, const QList<ArchiveImportSheet::EntryRefusal>& entryRefusals);
    void showMissing(const ArchiveImport::Missing& missing, bool willBeAdded);
    void clearPreview(const QString& why);
    void importRows();
    void writeTemplate();
    ArchiveImport::Options options() const;

    QScopedPointer<Ui::ArchiveImportDialog> m_ui;
    const Operator m_operator;
    TextTableModel* m_preview;
    QMap<int, QComboBox*> m_mappingBoxes; // sheet column → its box in the mapping table
    std::optional<ArchiveImportSheet::Layout> m_layout;
    std::vector<ArchiveImport::Candidate> m_rows; // as read for the preview shown
    bool m_rowsRead = false;
    std::optional<ArchiveImport::Plan> m_plan;    // the preview shown; none once a choice changes
    int m_refusedEntries = 0;                     // its further sheets' rows that will not go in
};
