/*
 * Puts message boxes, file dialogs, desktop programs and program exit behind switches so that
 * tests can answer or record them instead. Each group has a test flag and its own queues and
 * records at file scope; setTestMode of each namespace clears them. Messages and file dialogs
 * record every call in both modes, and in test mode they answer from a queue. File dialogs keep
 * the last folder chosen for each purpose in the home's layout file through QSettings, and
 * startFolder falls back from that folder to pictures, documents and then home.
 */
#include "gui/Services.h"

#include "core/AppError.h"
#include "core/ProgramHome.h"
#include "gui/FormParts.h"
#include "gui/HelpWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QQueue>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

using namespace Qt::StringLiterals;


namespace {
bool g_messageTestMode = false;
QQueue<bool> g_answers;
// Filled by every message and question in both modes; only setTestMode and clearShown empty it.
QList<ShownMessage> g_shown;

bool g_fileTestMode = false;
QQueue<QString> g_fileNames;
QList<FileDialogs::ShownDialog> g_fileDialogs;

bool g_programTestMode = false;
// Counts Program::end calls since the last Program::setTestMode.
int g_endRequests = 0;

bool g_desktopTestMode = false;
// In test mode, the program names startFirstOf treats as installed; an entry "*" makes
// Desktop::openFile report success.
QStringList g_installed;
QStringList g_started;

// Information, and any value not listed, falls to the default branch.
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
    // Recorded before the test check, so shown() lists it in both modes.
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
    // Queued answers are used one per question, in order; an empty queue answers No.
    if (g_messageTestMode)
        return g_answers.isEmpty() ? false : g_answers.dequeue();
    // The buttons are added by hand, so they carry Chinese labels with the Alt shortcuts Y and N.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(u"是(&Y)"_s, QMessageBox::YesRole);
    QPushButton* no = box.addButton(u"否(&N)"_s, QMessageBox::NoRole);
    // Without defaultNo, no default or escape button is set here and Qt's own choice applies.
    if (defaultNo) {
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    }
    box.exec();
    // Any way of closing the box other than clicking 是 counts as No.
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

bool attempt(QWidget* parent, const std::function<void()>& action, const FailureNotice& notice)
{
    try {
        action();
        return true;
    } catch (const AppError& e) {
        // Only AppError is caught here. The prefix goes straight before the error's message, e.g.
        // "保存失败，" followed by the message.
        show(parent, notice.icon, notice.title, notice.prefix + e.message());
        return false;
    }
}

bool attempt(QWidget* parent, const std::function<void()>& action, const QString& prefix)
{
    // Only the prefix is set, so the title 提示 and the Warning icon come from FailureNotice's
    // defaults.
    return attempt(parent, action, FailureNotice{.prefix = prefix});
}

void setTestMode(bool on)
{
    // Switching either way drops queued answers and recorded messages, so each test starts empty.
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

namespace {

QString folderKey(const QString& purpose)
{
    // E.g. the purpose "photos" is kept under the key "folders/photos".
    return u"folders/"_s + purpose;
}

QString existingFolder(const QString& folder)
{
    // Empty for an empty path or one that is not a directory, so callers can chain fallbacks by
    // testing isEmpty().
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QString();
}

void rememberFolder(const QString& purpose, const QString& folder)
{
    // Written to the layout file when the QSettings object is destroyed at the end of the call.
    QSettings settings(ProgramHome::layoutFile(), QSettings::IniFormat);
    settings.setValue(folderKey(purpose), folder);
}

// The columns of the file list in Chinese whatever the system's language: Qt's file model names
// the types and writes the dates in the system's language.
class ChineseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the display text of columns 1 to 3 is rewritten. Names, icons and other roles pass
        // through unchanged, and so does everything when the source is not a file system model.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1:
            // One decimal in 1024-based units, e.g. 1536 bytes gives "1.5 KB"; folders show no
            // size.
            return info.isDir() ? QString() : QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        case 2:
            if (info.isDir())
                return u"文件夹"_s;
            // E.g. "photo.jpg" gives "JPG 文件"; a file without a suffix gets just 文件.
            return info.suffix().isEmpty() ? u"文件"_s : info.suffix().toUpper() + u" 文件"_s;
        case 3:
            // A fixed pattern whatever the locale, the same shape as the width sample in
            // prepare().
            return files->lastModified(source).toString(u"yyyy-MM-dd HH:mm"_s);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList headings{u"名称"_s, u"大小"_s, u"类型"_s, u"修改日期"_s};
        // Four fixed headings; any other section, orientation or role comes from the file model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings.size())
            return headings.at(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    void sort(int column, Qt::SortOrder order) override
    {
        // The file model does the sorting, and the identity proxy shows its new order directly.
        sourceModel()->sort(column, order);
    }
};

// The places the side bar offers: the user's folders and where USB sticks appear.
QList<QUrl> places()
{
    // Candidates: home, desktop, documents, pictures, /media/<user> and /run/media/<user>. Only
    // existing folders are kept, each once, e.g. when Documents is the home folder itself.
    QStringList folders{QDir::homePath()};
    for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                          QStandardPaths::PicturesLocation})
        folders << QStandardPaths::writableLocation(location);
    const QString user = QDir::home().dirName();
    folders << u"/media/"_s + user << u"/run/media/"_s + user;
    QList<QUrl> urls;
    for (const QString& folder : folders)
        if (!existingFolder(folder).isEmpty() && !urls.contains(QUrl::fromLocalFile(folder)))
            urls << QUrl::fromLocalFile(folder);
    return urls;
}

QString shownOrAnswered(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                        bool folderOnly)
{
    // Recorded in both modes with the folder the dialog opens in.
    g_fileDialogs.append({title, folder, filter});
    if (g_fileTestMode)
        return g_fileNames.isEmpty() ? QString() : g_fileNames.dequeue();
    QFileDialog dialog(parent, title, folder, filter);
    if (folderOnly) {
        // Directory mode with ShowDirsOnly lets only a folder be picked; otherwise the file must
        // already exist.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    prepare(dialog);
    // Cancelling, or accepting with nothing selected, gives an empty string, which callers treat
    // as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

void prepare(QFileDialog& dialog)
{
    // Qt's own dialog rather than the desktop's, so it speaks the program's Chinese.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The proxy is parented to the dialog and freed with it.
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    dialog.setSidebarUrls(places());
    dialog.setViewMode(QFileDialog::Detail);
    // The column widths are set only when the dialog has a tree view named treeView; otherwise
    // Qt's widths stay.
    if (auto* files = dialog.findChild<QTreeView*>(u"treeView"_s)) {
        // Room for every column's text: the name takes what is left.
        const QFontMetrics metrics(files->font());
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // Each fixed column is as wide as a sample of its longest text plus 24 pixels of padding.
        header->resizeSection(1, metrics.horizontalAdvance(u"888.8 MB"_s) + 24);
        header->resizeSection(2, metrics.horizontalAdvance(u"JPEG 文件"_s) + 24);
        header->resizeSection(3, metrics.horizontalAdvance(u"2088-12-28 23:58"_s) + 24);
    }
    const QSize available = FormParts::availableScreenSize(&dialog);
    // 900×560 unless the screen is smaller, e.g. an available 1024×600 bounds it by 1008×552 and
    // gives 900×552.
    dialog.resize(available.isValid() ? QSize(900, 560).boundedTo(available - QSize(16, 48)) : QSize(900, 560));
}

QString startFolder(const QString& purpose, StartIn startIn)
{
    QSettings settings(ProgramHome::layoutFile(), QSettings::IniFormat);
    // Tried in order: the remembered folder, pictures (only for StartIn::Pictures), documents,
    // then home. Home is not checked for existence.
    QString folder = existingFolder(settings.value(folderKey(purpose)).toString());
    if (folder.isEmpty() && startIn == StartIn::Pictures)
        folder = existingFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    if (folder.isEmpty())
        folder = existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& purpose,
                 StartIn startIn, const QString& folder)
{
    // An explicit folder is used as given and is not remembered, so it never replaces the
    // purpose's remembered folder.
    const QString start = folder.isEmpty() ? startFolder(purpose, startIn) : folder;
    const QString chosen = shownOrAnswered(parent, title, start, filter, false);
    if (!chosen.isEmpty() && folder.isEmpty())
        rememberFolder(purpose, QFileInfo(chosen).absolutePath());
    return chosen;
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& purpose)
{
    // Falls back to documents, never to pictures.
    const QString chosen = shownOrAnswered(parent, title, startFolder(purpose, StartIn::Documents), QString(), true);
    if (!chosen.isEmpty())
        rememberFolder(purpose, QDir::cleanPath(chosen));
    return chosen;
}

void setNextFileName(const QString& fileName)
{
    // Queuing a name also switches test mode on, so setTestMode is not needed first.
    g_fileTestMode = true;
    g_fileNames.enqueue(fileName);
}

QList<ShownDialog> shown()
{
    return g_fileDialogs;
}

void setTestMode(bool on)
{
    g_fileTestMode = on;
    g_fileNames.clear();
    g_fileDialogs.clear();
}

} // namespace FileDialogs

namespace Desktop {

bool startFirstOf(const QStringList& programs, const QStringList& arguments)
{
    for (const QString& program : programs) {
        // In test mode the first listed program found in installed is recorded as started, so the
        // list's order sets the preference.
        if (g_desktopTestMode) {
            if (g_installed.contains(program)) {
                g_started << program;
                return true;
            }
            continue;
        }
        const QString path = QStandardPaths::findExecutable(program);
        // A program that is found but fails to start is skipped, and the next one is tried.
        if (!path.isEmpty() && QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

bool openFile(const QString& path)
{
    if (g_desktopTestMode) {
        g_started << path;
        // The path is recorded whether or not the open counts as successful.
        return g_installed.contains(u"*"_s);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showHelp(QWidget* parent)
{
    static const QStringList browsers{u"x-www-browser"_s, u"firefox"_s,  u"firefox-esr"_s, u"chromium"_s,
                                      u"google-chrome"_s, u"epiphany-browser"_s, u"falkon"_s, u"konqueror"_s};
    const QString index = helpIndexFile();
    // The browser gets the index as a file URL; if the file is missing or no browser starts, the
    // built-in window is used.
    if (QFileInfo::exists(index) && startFirstOf(browsers, {QUrl::fromLocalFile(index).toString()}))
        return;
    if (g_desktopTestMode)
        g_started << u"help window"_s;
    HelpWindow::showPage(parent);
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
    // The lambda may run each time the preview repaints. Capturing paint by reference holds
    // because exec() below blocks until the dialog closes. An AppError from paint shows a warning
    // rather than leaving the slot.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint, parent](QPrinter* target) { Messages::attempt(parent, [&] { paint(*target); }); });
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
    // Counted in both modes; outside test mode the event loop returns with code 0.
    if (!g_programTestMode)
        QCoreApplication::exit(0);
}

void setTestMode(bool on)
{
    g_programTestMode = on;
    // Resets the count, so endRequests() counts from this call.
    g_endRequests = 0;
}

int endRequests()
{
    return g_endRequests;
}

} // namespace Program

