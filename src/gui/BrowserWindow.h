#pragma once

#include "core/Connection.h"
#include "core/Operator.h"
#include "core/TextTableModel.h"

#include <QStyle>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// What the archive and salary browsers share: a toolbar with the filters at its right (grid lines,
// a choice box, a name search), a side panel with counters over the organisation tree, the list
// of rows, and a busy notice while the list loads. The list reruns its last statement on reload.
class BrowserWindow : public QWidget {
    Q_OBJECT
public:
    struct Counter {
        QString caption;    // "当前记录："
        QString objectName;
    };
    BrowserWindow(const Operator& who, const QString& objectName, const QList<Counter>& counters,
                  const QStringList& headers, QWidget* parent);

    // Runs the list's current statement again.
    void reloadList();
    // Shows the data anew when another clerk changed the tables the list shows since it was loaded
    // (on a server), keeping the current row; the window does it whenever it is activated.
    void refreshIfChanged();
    const conn::Query& currentQuery() const { return m_query; }
    TextTableModel* model() const { return m_model; }

public Q_SLOTS:
    // The organisation tree's root shows the company's new name.
    void showCompanyName(const QString& name);
    // The organisation tree is built again from the units as they now stand.
    void refreshOrgTree();

protected Q_SLOTS:
    virtual void searchByName() = 0;
    virtual void filterByNode(QTreeWidgetItem* node) = 0;
    virtual void openChosenRow() = 0;

protected:
    // Adds a toolbar button, named for tests and scripts, that runs `run`.
    QAction* addCommand(const QString& objectName, QStyle::StandardPixmap icon, const QString& caption,
                        const std::function<void()>& run);
    // Builds the organisation tree under the company's current name. Throws conn::DbError.
    void buildOrgTree();
    // Runs `query` for the list and shows the number of rows.
    virtual TextTableModel::Rows loadRows(const conn::Query& query) = 0;
    // The tables whose rows the list shows.
    virtual QStringList shownTables() const = 0;
    // Shows everything anew after another clerk's change: the list by default.
    virtual void reloadAll() { reloadList(); }
    void changeEvent(QEvent* event) override;
    virtual QString countText(int rows) const = 0;
    // Column widths in twips: 0 hides a column, -1 keeps the default.
    void setColumnWidths(const QList<int>& widthsTwips);
    void showQuery(const conn::Query& query);
    // The key of the list's current row, or 0 when there is none.
    qint64 currentKey() const;
    bool nameSearchIsEmpty();
    void showFailure(const QString& message);
    void resizeEvent(QResizeEvent* event) override;
    // Lays the toolbar and the filters out for the window's width.
    void fitToolbar();

private:
    static QStringList shownVersions(const QStringList& tables);
    void buildFilterBar();
    void buildSidePanel(const QList<Counter>& counters);
    void buildList(const QStringList& headers);

protected:
    Operator m_operator;
    QToolBar* m_toolbar;
    QWidget* m_filterBar;
    QGridLayout* m_top;
    QCheckBox* m_gridLines;
    QComboBox* m_choice;
    QLineEdit* m_nameSearch;
    QPushButton* m_searchButton;
    QList<QLabel*> m_counters;
    QCheckBox* m_expandAll;
    QTreeWidget* m_orgTree;
    QTableView* m_list;
    QLabel* m_busyPanel;
    QWidget* m_sidePanel;
    TextTableModel* m_model;
    conn::Query m_query;
    QStringList m_shownVersions; // of the shown tables, read before the list was loaded
};
