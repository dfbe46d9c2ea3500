#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

// A dialog that keeps what the operator typed: closing it (Esc, the close box, a close button)
// while the watched boxes hold input that was not saved asks first, and stays open on No.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    // True when a watched box differs from its state at the last markClean().
    virtual bool hasUnsavedInput() const;
    void reject() override;

protected:
    void watchInputs(const QList<QWidget*>& inputs);
    // The boxes' present state counts as saved (after loading, saving or adding).
    void markClean();

private:
    QStringList snapshot() const;
    QList<QPointer<QWidget>> m_inputs;
    QStringList m_clean;
};
