#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QPagedPaintDevice;
class QWidget;

// Message boxes, file dialogs and starting desktop programs all pass through here, so tests can
// answer them and see what the operator would have seen.

enum class MessageIcon { Information, Warning, Critical, None };

struct ShownMessage {
    MessageIcon icon;
    QString title;
    QString text;
    bool question = false;
    bool defaultNo = false; // a question whose default button is 否
};

namespace Messages {
void show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text);
inline void info(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, MessageIcon::Information, title, text);
}
inline void warn(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, MessageIcon::Warning, title, text);
}
// A Yes/No question with the information icon; true for Yes.
bool ask(QWidget* parent, const QString& title, const QString& text);
// A question before deleting (or overwriting) data: like ask(), but 否 is the default and the Esc
// button, so Enter or a stray key keeps the data.
bool confirmDelete(QWidget* parent, const QString& title, const QString& text);
// How attempt() shows a failure: its message after `prefix` ("保存失败，") in a box titled `title`.
struct FailureNotice {
    QString prefix = {};
    QString title = QStringLiteral("提示");
    MessageIcon icon = MessageIcon::Warning;
};
// Runs one action of a screen and shows what failed in it (an AppError) as `notice` says; false
// when it failed. Every handler that may fail runs through it: no exception reaches Qt's event loop.
bool attempt(QWidget* parent, const std::function<void()>& action, const FailureNotice& notice);
// The same with a warning titled 提示, the message after `prefix`.
bool attempt(QWidget* parent, const std::function<void()>& action, const QString& prefix = {});

// Test seam: while on, nothing is shown; questions take the queued answers (No when none is queued).
void setTestMode(bool on);
void setNextAnswer(bool yes);
QList<ShownMessage> shown();
void clearShown();
} // namespace Messages

namespace FileDialogs {
// Where a dialog opens when its purpose has no folder of its own yet.
enum class StartIn { Pictures, Documents };

struct ShownDialog {
    QString title;
    QString folder; // where it opened
    QString filter; // empty when a folder was chosen
};

// The program's own file dialog, in Chinese whatever the system's language. It opens in `folder`
// when one is given, otherwise where the last dialog of the same `purpose` chose (kept in the
// home's layout.ini), else in the user's pictures or documents folder, never in the folder the
// program was started from.
QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& purpose,
                 StartIn startIn, const QString& folder = {});
// A folder to write into (a USB stick, say); empty when cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& purpose);

// Makes `dialog` the program's own: Qt's dialog in Chinese, the user's places in its side bar,
// details with room for the dates.
void prepare(QFileDialog& dialog);

// The folder a dialog of `purpose` opens in when no folder is given.
QString startFolder(const QString& purpose, StartIn startIn);

// Test seam: the name the next dialog returns (empty = cancelled); every dialog is then recorded
// instead of shown.
void setNextFileName(const QString& fileName);
QList<ShownDialog> shown();
void setTestMode(bool on);
} // namespace FileDialogs

namespace Desktop {
// Starts the first of the programs that is installed; false when none is.
bool startFirstOf(const QStringList& programs, const QStringList& arguments = {});
// Opens a local file with the desktop's program for it; false when that failed.
bool openFile(const QString& path);
// Shows the help pages: in a web browser when one is installed, else in the program's own help
// window.
void showHelp(QWidget* parent);
// Shows Qt's print preview of what `paint` draws, from which it can be printed.
void previewPrint(QWidget* parent, const QString& title, const std::function<void(QPagedPaintDevice&)>& paint);
// Test seam: record instead of starting anything; `installed` are the programs that count as present.
void setTestMode(bool on, const QStringList& installed = {});
QStringList started();
} // namespace Desktop

namespace Program {
// Ends the program at once (its event loop returns).
void end();
// Test seam: while on, ending is only counted.
void setTestMode(bool on);
int endRequests();
} // namespace Program
