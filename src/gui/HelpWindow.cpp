/*
 * Shows the help pages in two ways: helpIndexFile gives a file path for an outside web browser,
 * and HelpWindow shows the same pages inside the program. Pages are addressed as help:/name.
 * HelpPages::loadResource maps each such address to ProgramHome::asset under help/, so pages and
 * pictures come from one place whether the home replaces them or not. Links are not opened by the
 * browser widget itself: the anchorClicked handler resolves them and follows only help: addresses.
 * showPage reuses the one help window that is a direct child of the caller's top-level window.
 */
#include "gui/HelpWindow.h"

#include "core/AppInfo.h"
#include "core/ProgramHome.h"
#include "gui/FormParts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The URL scheme that marks a help page; loadResource and the link handler ignore any other
// scheme.
constexpr auto kScheme = "help";

// Every page and picture comes from ProgramHome::asset, so a page the home replaces and the pages
// built in link to each other as the files in one folder do.
class HelpPages final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // Returning an empty QVariant leaves the resource missing, so the browser shows nothing for
    // it.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() != QLatin1StringView(kScheme))
            return {};
        // Example: "help:/sub/../a.html" cleans to "/a.html", and dropping the leading slash gives
        // "a.html". A path that still starts with ".." after cleaning is refused.
        const QString relative = QDir::cleanPath(name.path()).remove(0, 1);
        if (relative.isEmpty() || relative.startsWith(u".."_s))
            return {};
        QFile file(ProgramHome::asset(u"help/"_s + relative));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        // HTML and style sheets are decoded as UTF-8 text; pictures and other resources go back as
        // raw bytes.
        if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(bytes);
        return bytes;
    }
};

} // namespace

// When the asset resolves to a real file, it is used directly. Pages built into the resources are
// copied out first, because an outside browser cannot read ":/" paths.
QString helpIndexFile()
{
    const QString own = ProgramHome::asset(u"help/index.html"_s);
    if (!own.startsWith(u":/"_s))
        return own;
    // The user's own cache, not a shared temporary folder that others could prepare.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = ProgramHome::path() + u"/cache"_s;
    // The folder carries the program version, so pages from another version never mix with these.
    const QString target = cache + u"/help-"_s + appVersion();
    // Every run rewrites the copies. QFile::copy does not overwrite an existing file, so each one
    // is removed first.
    QDirIterator it(u":/help"_s, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (it.fileInfo().isDir())
            continue;
        // Example: ":/help/img/a.png" becomes target + "/img/a.png".
        const QString dest = target + source.mid(QStringLiteral(":/help").size());
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::remove(dest);
        QFile::copy(source, dest);
        QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return target + u"/index.html"_s;
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"HelpWindow"_s);
    setWindowTitle(appTitle() + u" — 系统帮助"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    m_browser = new HelpPages(this);
    m_browser->setObjectName(u"helpPages"_s);
    m_browser->setAccessibleName(u"系统帮助"_s);
    // Links between the pages are followed here; other addresses need a browser, which is missing.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // A relative link is resolved against the current page. A help: target is loaded in place;
        // any other link is ignored.
        const QUrl target = m_browser->source().resolved(link);
        if (target.scheme() == QLatin1StringView(kScheme))
            m_browser->setSource(target);
    });

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"toolbar"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), u"后退"_s, m_browser,
                                       &QTextBrowser::backward);
    back->setObjectName(u"backAction"_s);
    back->setShortcut(QKeySequence::Back);
    QAction* forward = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), u"前进"_s, m_browser,
                                          &QTextBrowser::forward);
    forward->setObjectName(u"forwardAction"_s);
    forward->setShortcut(QKeySequence::Forward);
    QAction* home = toolbar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), u"目录"_s, m_browser,
                                       &QTextBrowser::home);
    home->setObjectName(u"homeAction"_s);
    // Both buttons start disabled and follow the browser's history signals, so they are enabled
    // only when there is a page to go to.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_browser);

    const QSize available = FormParts::availableScreenSize(this);
    // Example: on a free area of 1366×728 the 900×700 start is bounded to 900×680.
    resize(available.isValid() ? QSize(900, 700).boundedTo(available - QSize(16, 48)) : QSize(900, 700));
}

HelpWindow* HelpWindow::showPage(QWidget* parent, const QString& page)
{
    // The help window is created as a direct child of the top-level window, which is how the next
    // call finds it. Because of WA_DeleteOnClose, a closed window is gone and a new one is made.
    // With a null parent, each call makes a new parentless window.
    QWidget* owner = parent ? parent->window() : nullptr;
    HelpWindow* help = owner ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!help)
        help = new HelpWindow(owner);
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    // Example: "index.html" becomes help:/index.html, which loadResource reads from
    // help/index.html.
    url.setPath(u"/"_s + page);
    help->m_browser->setSource(url);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}
