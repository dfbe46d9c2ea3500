#include "frmAbout.h"

#include "FormParts.h"
#include "ProgramHome.h"
#include "Twips.h"
#include "gPublic.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmAbout::frmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"frmAbout"_s, u"关于软件"_s, twipsSize(5415, 3990));

    auto* Image2 = new QLabel(this);
    Image2->setObjectName(u"Image2"_s);
    // The banner is stretched to 5415 × 900 twips regardless of its aspect ratio, the same width
    // as the dialog.
    Image2->setPixmap(QPixmap(ProgramHome::asset(u"bg/about.jpg"_s)).scaled(twips(5415), twips(900),
                                                                           Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* Label1 = new QLabel(AppTitle(), frame);
    Label1->setObjectName(u"Label1"_s);
    Label1->setWordWrap(true);
    Label1->setStyleSheet(u"font-size: 14pt; font-weight: bold;"_s);
    auto* Label2 = new QLabel(u"版本 "_s + AppVersion(), frame);
    Label2->setObjectName(u"Label2"_s);
    auto* Label3 = new QLabel(u"本企业信息中心开发"_s, frame);
    Label3->setObjectName(u"Label3"_s);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(Label1);
    frameLayout->addWidget(Label2);
    frameLayout->addWidget(Label3);

    auto* Label4 = new QLabel(u"版权所有，仅供本企业内部使用"_s, this);
    Label4->setObjectName(u"Label4"_s);
    Label4->setStyleSheet(u"color: #404040;"_s);
    auto* Command1 = new QPushButton(u"确  定"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Label4);
    bottom->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    // With no left or top margin the banner reaches the dialog's edges; the middle row adds its
    // own left margin of 8 to indent the frame.
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(Image2);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(8, 0, 0, 0);
    middle->addWidget(frame);
    // Stretch factor 1 gives the frame all extra height, keeping the banner and bottom row at
    // their natural size.
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
}
