/*
 * Decides whether a dialog holds unsaved input by turning each watched box into a string and
 * comparing that list with the one stored at the last markClean(). reject() runs this comparison
 * before it closes. watchInputs() marks the state clean at once, so call it after the boxes are
 * filled.
 */
#include "gui/FormDialog.h"

#include "gui/Services.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

void FormDialog::watchInputs(const QList<QWidget*>& inputs)
{
    m_inputs.clear();
    for (QWidget* input : inputs)
        m_inputs << input;
    markClean();
}

void FormDialog::markClean()
{
    m_clean = snapshot();
}

QStringList FormDialog::snapshot() const
{
    QStringList state;
    // A box that has been destroyed leaves a null QPointer. It fails every cast and adds an empty
    // string, so the list keeps one entry per watched box.
    for (const QPointer<QWidget>& input : m_inputs) {
        if (auto* edit = qobject_cast<QLineEdit*>(input))
            state << edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(input))
            state << combo->currentText();
        else if (auto* button = qobject_cast<QAbstractButton*>(input))
            state << (button->isChecked() ? u"1"_s : u"0"_s);
        else
            state << QString();
    }
    return state;
}

bool FormDialog::hasUnsavedInput() const
{
    return snapshot() != m_clean;
}

void FormDialog::reject()
{
    if (hasUnsavedInput() && !Messages::ask(this, u"提示"_s, u"输入的内容尚未保存，确定要关闭吗？"_s))
        return;
    QDialog::reject();
}
