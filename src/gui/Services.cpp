#include "gui/Services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QQueue>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;


namespace {
bool g_messageTestMode = false;
QQueue<bool> g_answers;
QList<ShownMessage> g_shown;

bool g_fileTestMode = false;
QQueue<QString> g_fileNames;

bool g_programTestMode = false;
int g_endRequests = 0;

bool g_desktopTestMode = false;
QStringList g_installed;
QStringList g_started;

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    default:
        return QMessageBox::Information;
    }
}
} // namespace

namespace Messages {

void show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text)
{
    g_shown.append({icon, title, text, false});
    if (g_messageTestMode)
        return;
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
}

namespace {
bool askYesNo(QWidget* parent, const QString& title, const QString& text, bool defaultNo)
{
    g_shown.append({MessageIcon::Information, title, text, true, defaultNo});
    if (g_messageTestMode)
        return g_answers.isEmpty() ? false : g_answers.dequeue();
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(u"是(&Y)"_s, QMessageBox::YesRole);
    QPushButton* no = box.addButton(u"否(&N)"_s, QMessageBox::NoRole);
    if (defaultNo) {
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    }
    box.exec();
    return box.clickedButton() == yes;
}
} // namespace

bool ask(QWidget* parent, const QString& title, const QString& text)
{
    return askYesNo(parent, title, text, false);
}

bool confirmDelete(QWidget* parent, const QString& title, const QString& text)
{
    return askYesNo(parent, title, text, true);
}

void setTestMode(bool on)
{
    g_messageTestMode = on;
    g_answers.clear();
    g_shown.clear();
}

void setNextAnswer(bool yes)
{
    g_answers.enqueue(yes);
}

QList<ShownMessage> shown()
{
    return g_shown;
}

void clearShown()
{
    g_shown.clear();
}

} // namespace Messages

namespace FileDialogs {

QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    if (g_fileTestMode)
        return g_fileNames.isEmpty() ? QString() : g_fileNames.dequeue();
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void setNextFileName(const QString& fileName)
{
    g_fileTestMode = true;
    g_fileNames.enqueue(fileName);
}

} // namespace FileDialogs

namespace Desktop {

bool startFirstOf(const QStringList& programs, const QStringList& arguments)
{
    for (const QString& program : programs) {
        if (g_desktopTestMode) {
            if (g_installed.contains(program)) {
                g_started << program;
                return true;
            }
            continue;
        }
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty() && QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

bool openFile(const QString& path)
{
    if (g_desktopTestMode) {
        g_started << path;
        return g_installed.contains(u"*"_s);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void previewPrint(QWidget* parent, const QString& title, const std::function<void(QPagedPaintDevice&)>& paint)
{
    if (g_desktopTestMode) {
        g_started << u"print preview: "_s + title;
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* target) { paint(*target); });
    // Opened to be read: the whole screen, each page as wide as the window.
    if (auto* pages = preview.findChild<QPrintPreviewWidget*>())
        pages->fitToWidth();
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}

void setTestMode(bool on, const QStringList& installed)
{
    g_desktopTestMode = on;
    g_installed = installed;
    g_started.clear();
}

QStringList started()
{
    return g_started;
}

} // namespace Desktop

namespace Program {

void end()
{
    ++g_endRequests;
    if (!g_programTestMode)
        QCoreApplication::exit(0);
}

void setTestMode(bool on)
{
    g_programTestMode = on;
    g_endRequests = 0;
}

int endRequests()
{
    return g_endRequests;
}

} // namespace Program

