#include "gui/LoadingNotice.h"

#include "gui/Twips.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoadingNotice::LoadingNotice(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"LoadingNotice"_s);
    setFixedSize(twipsSize(5595, 840));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"正在载入数据，请稍候......"_s, this), 0, Qt::AlignCenter);
    if (mainWindow)
        move(mainWindow->geometry().center() - rect().center());
}
