#pragma once

#include "core/Connection.h"
#include "core/DatabaseSettings.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// A fresh program home for one test, holding a new database with the company "测试公司" and the
// operator "admin" (password "secret1", every right), unless made empty. OnServer: the home's
// settings point at a new database of its own on the test server (see TestServer), dropped with
// the home; EmptyOnServer: that database holds no table yet. WithDatabase is OnServer when the
// test file runs against the server (TestServer::chosen()).
class TestHome final {
    Q_DISABLE_COPY_MOVE(TestHome)
public:
    enum Kind { WithDatabase, Empty, OnServer, EmptyOnServer };
    explicit TestHome(Kind kind = WithDatabase);
    ~TestHome();

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    void addOperator(const QString& name, const QString& password, const QString& rights) const;
    QByteArray databaseBytes() const;
    // After `backup` was restored in this home, whose log gained no entry since the backup: what
    // differs from the backup, empty when nothing. Every table must be the backup's, and the audit
    // log the backup's entries followed by the restore's own.
    QString differenceFromRestored(const QString& backup) const;
    // An employee with the fields the lists show; returns its zgid.
    qint64 addEmployee(const QString& number, const QString& name, const QString& type, const QString& unit = {},
                       const QString& department = {}, const QString& sex = QStringLiteral("男")) const;

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;
};

// The PostgreSQL server that `./hrpay.sh test` starts for the tests (a throwaway cluster reached
// through the Unix socket folder in HRPAY_TEST_PGHOST, as user HRPAY_TEST_PGUSER).
namespace TestServer {
bool available();
// Whether this run of a test file keeps its homes' data on the server (HRPAY_TEST_ENGINE=postgresql,
// see hrpay_add_server_run in tests/CMakeLists.txt) rather than in the embedded file.
bool chosen();
// Its settings for one database; "postgres" is the maintenance database.
DatabaseSettings::Server settings(const QString& dbname);
} // namespace TestServer

// The engines a test of the data layer runs against, as the rows of its data table.
enum class TestEngine { SqlCipher, PostgreSql };
// Adds one row per engine, named "<engine>" or "<engine>: <name>"; `more` adds the row's other columns.
void addEngineRows(const QString& name = {}, const std::function<void(QTestData&)>& more = {});
// Skips the server's row when no test server runs, saying so; the embedded engine's row runs.
#define SKIP_WITHOUT_SERVER(engine)                                                                                   \
    if ((engine) == TestEngine::PostgreSql && !TestServer::available())                                              \
    QSKIP("no PostgreSQL test server (HRPAY_TEST_PGHOST unset): ./hrpay.sh test starts one")
// For a test about the embedded file itself (its bytes, its folder): skipped when the file runs
// against the server.
#define SKIP_ON_SERVER()                                                                                              \
    if (TestServer::chosen())                                                                                         \
    QSKIP("about the embedded database file")
// The home of one test on that engine (skip first, see above).
inline TestHome::Kind homeOn(TestEngine engine)
{
    return engine == TestEngine::PostgreSql ? TestHome::OnServer : TestHome::WithDatabase;
}

// The rows of a statement as the engine returns them, for checking what the tables hold.
struct TableRows {
    QStringList columns;
    QList<QVariantList> rows;
    int size() const { return int(rows.size()); }
    QVariant value(int row, int column) const { return rows.value(row).value(column); }
    QVariant value(int row, const QString& column) const { return value(row, int(columns.indexOf(column))); }
    QString text(int row, int column) const { return value(row, column).toString(); }
    QString text(int row, const QString& column) const { return value(row, column).toString(); }
    qint64 integer(int row, int column) const { return value(row, column).toLongLong(); }
    qint64 integer(int row, const QString& column) const { return value(row, column).toLongLong(); }
};
TableRows rowsOf(conn::Connection& cn, const QString& sql, const QVariantList& params = {});

// Writes `lines` as a UTF-8 text file `name` in the test's home (a CSV sheet to import); its path.
QString writeLines(const TestHome& home, const QString& name, const QStringList& lines);

// True when only the file's owner may read or write it (a folder: enter it).
bool ownerOnly(const QString& path);

// The files of the home's data/ and backup/ whose names start with a dot: what an unfinished write
// leaves (a database being made, a copy being written).
QStringList halfMadeFiles();

class QLineEdit;
class QWidget;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QTableView;
// Types text into a box as an input method would (QTest's key clicks cover ASCII only).
void typeInto(QLineEdit* edit, const QString& text);
// Clicks the list row showing `text`; false when no row shows it.
bool clickListItem(QListWidget* list, const QString& text);
// Clicks the first row whose `column` shows `text`; false when none does.
bool clickTreeRow(QTreeWidget* tree, int column, const QString& text);
// Clicks the tree's row showing `item`; false when there is none.
bool clickTreeItem(QTreeWidgetItem* item);
class QComboBox;
// Chooses `text` in the combo box with the arrow keys, as the keyboard does (each step is an
// activation; a choice already made is made again); false when the box has no such text.
bool chooseInCombo(QComboBox* combo, const QString& text);
// Clicks (or double-clicks) the given row of a table view, on its first visible column.
bool clickTableRow(QTableView* view, int row, bool doubleClick = false);
// Types text with key presses, one per character, into whatever has the focus in `window`, as a
// clerk's keyboard (or input method) sends it; Chinese characters included.
void typeKeys(QWidget* window, const QString& text);
// A key as the keyboard sends it: to an open popup list, else to the focused widget.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Clicks the toolbar button of the action named `actionName` inside `screen`, as the mouse
// would (nothing happens when it is disabled); false when there is no such button or it is hidden.
bool clickToolButton(QWidget* screen, const QString& actionName);
// Clicks the button named `name` inside `window` as the mouse would; the test fails when there is
// no such button or it is disabled.
void clickNamedButton(QWidget* window, const QString& name);
// The text of the label named `name` inside `window`.
QString labelText(QWidget* window, const QString& name);
// Runs `act` on the next modal dialog as soon as it is open (its event loop runs it).
void whenModal(const std::function<void(QWidget*)>& act);
