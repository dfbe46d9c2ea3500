/*
 * Shows the company's details read-only until the edit button unlocks them, then saves them and
 * reports the stored name. The constructor fills the fields when a record exists and locks the
 * form. startEditing unlocks it. saveDetails checks the name, writes the details, reads the name
 * back, emits companyRenamed and locks the form again. The edit button's caption doubles as state:
 * it tells saveDetails whether a record was already there.
 */
#include "gui/organisation/CompanyDialog.h"
#include "ui_CompanyDialog.h"

#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QLineEdit>
#include <QFormLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
// saveDetails compares the button caption with these texts, so changing either one changes the
// flag it passes when saving.
const QString kNewCaption = u"新  增"_s;
const QString kEditCaption = u"编  辑"_s;
} // namespace

CompanyDialog::CompanyDialog(QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::CompanyDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"CompanyDialog"_s, appTitle(), twipsSize(6960, 4575));
    FormParts::showSidePicture(m_ui->sidePicture, u"bg/bg2.jpg"_s, 1815);
    m_ui->detailsForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow); // a long address fits
    connect(m_ui->editButton, &QPushButton::clicked, this, &CompanyDialog::startEditing);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &CompanyDialog::saveDetails);

    Messages::attempt(this, [&] {
        if (const auto details = OrganisationDb::company()) {
            m_ui->companyNameEdit->setText(details->name);
            m_ui->addressEdit->setText(details->address);
            m_ui->postcodeEdit->setText(details->postcode);
            m_ui->managerEdit->setText(details->manager);
            m_ui->phoneEdit->setText(details->phone);
            m_ui->mobileEdit->setText(details->mobile);
            // Only reached when a company record was read, so this caption marks an existing
            // record.
            m_ui->editButton->setText(kEditCaption);
        }
    });
    // Locked after filling, so the fields start disabled whatever was read.
    lock();
    watchInputs({m_ui->companyNameEdit, m_ui->addressEdit, m_ui->postcodeEdit, m_ui->managerEdit, m_ui->phoneEdit,
                 m_ui->mobileEdit});
}

CompanyDialog::~CompanyDialog() = default;

void CompanyDialog::lock()
{
    m_ui->detailsGroup->setEnabled(false);
    m_ui->saveButton->setEnabled(false);
    m_ui->editButton->setEnabled(true);
}

void CompanyDialog::startEditing()
{
    m_ui->detailsGroup->setEnabled(true);
    m_ui->saveButton->setEnabled(true);
    m_ui->editButton->setEnabled(false);
    m_ui->companyNameEdit->setFocus();
}

void CompanyDialog::saveDetails()
{
    if (m_ui->companyNameEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请填写公司名称！"_s);
        return;
    }
    const OrganisationDb::Company details{m_ui->companyNameEdit->text(), m_ui->addressEdit->text(),
                                          m_ui->postcodeEdit->text(),    m_ui->managerEdit->text(),
                                          m_ui->phoneEdit->text(),       m_ui->mobileEdit->text()};
    QString nameNow;
    if (!Messages::attempt(this, [&] {
        // The second argument is true only while the button still shows the new caption, that is,
        // when no record was read or saved in this dialog.
        OrganisationDb::saveCompany(details, m_ui->editButton->text() == kNewCaption);
        // The name is read back from the database instead of taken from the field, so the signal
        // carries what was stored.
        nameNow = OrganisationDb::companyName();
    }))
        return;
    markClean();
    Q_EMIT companyRenamed(nameNow);
    Messages::info(this, u"提示"_s, u"公司信息已保存！"_s);
    lock();
    // After a save the caption switches, so a later save in the same dialog passes false.
    m_ui->editButton->setText(kEditCaption);
}
