/*
 * Shows a fixed-size tool window with a centred loading message, placed over the centre of the
 * main window when one is given.
 */
#include "frmLoading.h"

#include "Twips.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmLoading::frmLoading(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmLoading"_s);
    setFixedSize(twipsSize(5595, 840));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"正在载入数据，请稍候......"_s, this), 0, Qt::AlignCenter);
    if (mainWindow)
        move(mainWindow->geometry().center() - rect().center());
}
