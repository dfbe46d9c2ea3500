#include "gui/AboutDialog.h"

#include "core/AppInfo.h"
#include "core/ProgramHome.h"
#include "gui/FormParts.h"
#include "gui/Twips.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    // The dialog is 5415 twips wide, the same width the banner is scaled to, so the image spans it
    // exactly.
    FormParts::setUpDialog(this, u"AboutDialog"_s, u"关于软件"_s, twipsSize(5415, 3990));

    auto* banner = new QLabel(this);
    banner->setObjectName(u"banner"_s);
    // IgnoreAspectRatio stretches the image to 5415 by 900 twips, whatever its own proportions.
    banner->setPixmap(QPixmap(ProgramHome::asset(u"bg/about.jpg"_s)).scaled(twips(5415), twips(900),
                                                                           Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* titleLabel = new QLabel(appTitle(), frame);
    titleLabel->setObjectName(u"titleLabel"_s);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(u"font-size: 14pt; font-weight: bold;"_s);
    auto* versionLabel = new QLabel(u"版本 "_s + appVersion(), frame);
    versionLabel->setObjectName(u"versionLabel"_s);
    auto* creditLabel = new QLabel(u"本企业信息中心开发"_s, frame);
    creditLabel->setObjectName(u"creditLabel"_s);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(titleLabel);
    frameLayout->addWidget(versionLabel);
    frameLayout->addWidget(creditLabel);

    auto* copyrightLabel = new QLabel(u"版权所有，仅供本企业内部使用"_s, this);
    copyrightLabel->setObjectName(u"copyrightLabel"_s);
    copyrightLabel->setStyleSheet(u"color: #404040;"_s);
    auto* okButton = new QPushButton(u"确  定"_s, this);
    okButton->setObjectName(u"okButton"_s);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(copyrightLabel);
    bottom->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner); // the whole width, edge to edge
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(8, 0, 8, 0);
    middle->addWidget(frame);
    // Stretch factor 1 gives the framed panel all the height that the banner and the bottom row do
    // not take.
    layout->addLayout(middle, 1);
    bottom->setContentsMargins(8, 0, 8, 8);
    layout->addLayout(bottom);
}
