#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class LockKeyState;

// The main window: menus, toolbar and status bar, the document windows, and the rights of the
// operator who logged in.
class MDIfrm final : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIfrm(QWidget* parent = nullptr);

    enum class Document { Archive, Salary };
    void openDocument(Document which);
    QWidget* activeDocument() const;
    // Closes the window without the exit question (a newer login replaces it).
    void discard();

public Q_SLOTS:
    void Toolbar1_ButtonClick(QAction* button);
    void munTc_Click();
    void munXTBZ_Click();
    void munGY_Click();
    void munDLYHGL_Click();
    void munMMXG_Click();
    void munSJBF_Click();
    void munSJHY_Click();
    void startCalculator();
    void startTextEditor();

Q_SIGNALS:
    void exitConfirmed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void applyRights(const QString& czyqx);
    // Asks the exit question; on Yes the program ends.
    bool confirmExit();
    void refreshDate();

    QMdiArea* m_area;
    QToolBar* Toolbar1;
    QLabel* m_panelCompany;
    QLabel* m_panelNum;
    QLabel* m_panelCaps;
    QLabel* m_panelOperator;
    QLabel* m_panelDate;
    LockKeyState* m_lockKeys;
    bool m_discarding = false;
};
