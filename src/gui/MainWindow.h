#pragma once

#include "core/Operator.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class LockKeyState;

// The main window: menus, toolbar and status bar, the document windows, and the rights of the
// operator who logged in.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const Operator& who, QWidget* parent = nullptr);
    const Operator& currentOperator() const { return m_operator; }

    enum class Document { Archive, Salary };
    void openDocument(Document which);
    QWidget* activeDocument() const;
    // Closes the window without the exit question (a newer login replaces it).
    void discard();

public Q_SLOTS:
    void askToExit();
    void showHelp();
    void showAbout();
    void manageOperators();
    void showAuditLog();
    void changePassword();
    void backUpDatabase();
    void backUpToFolder();
    void restoreDatabase();
    void startCalculator();
    void startTextEditor();
    void editCompany();
    // The status bar and the open browser's organisation tree show the company's new name.
    void showCompanyName(const QString& name);

Q_SIGNALS:
    void exitConfirmed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void applyRights();
    // Asks the exit question; on Yes the program ends.
    bool confirmExit();
    void refreshDate();

    Operator m_operator;
    QMdiArea* m_area;
    QToolBar* m_toolbar;
    QLabel* m_panelCompany;
    QLabel* m_panelNum;
    QLabel* m_panelCaps;
    QLabel* m_panelOperator;
    QLabel* m_panelDate;
    LockKeyState* m_lockKeys;
    bool m_discarding = false;
};
