#pragma once

#include "core/Operator.h"

#include "gui/FormDialog.h"

#include <QScopedPointer>

class QCheckBox;

namespace Ui {
class OperatorsDialog;
}

// Operators and their rights: add with the initial password, change rights, delete.
class OperatorsDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit OperatorsDialog(QWidget* parent = nullptr);
    ~OperatorsDialog() override;
    void loadOperators();
    bool isEditMode() const;

public Q_SLOTS:
    void showChosenOperator();
    void saveOperator();
    void deleteOperator();

private:
    QString rightsFromBoxes() const;
    void backToAddMode();

    QScopedPointer<Ui::OperatorsDialog> m_ui;
    QList<std::pair<Operator::Right, QCheckBox*>> m_rightBoxes;
    QString m_shownVersion; // of the operator shown (conn::Dialect::rowVersion)
};
