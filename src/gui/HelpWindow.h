#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QAction;

// The help pages (help/ in the program, or the home's own copies) as files a web browser can open;
// returns the path of index.html.
QString helpIndexFile();

// The help pages read inside the program, for a desktop without a web browser: the same pages,
// their links followed within the window.
class HelpWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelpWindow)
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows the one help window of `parent`'s window (made when there is none) on `page`.
    static HelpWindow* showPage(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    QTextBrowser* pages() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};
