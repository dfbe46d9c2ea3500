#pragma once

#include "core/Operator.h"

#include <QScopedPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

namespace Ui {
class LoginWindow;
}

// The login window: fades in, lists the operators and opens the main window on a correct password.
class LoginWindow final : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);
    ~LoginWindow() override;
    // Reads the operators and the company name; false (after a message) when the database fails.
    bool load();
    // Chooses the operator `name` and puts the focus into the password.
    void selectOperator(const QString& name);
    // One line along the bottom edge, for what the start did on its own (files an interrupted
    // program left, cleared).
    void showNotice(const QString& text);
    int opacityStep() const { return m_alpha; }
    QTimer* fadeTimer() const { return m_fadeTimer; }

public Q_SLOTS:
    void fadeIn();
    void logIn();
    void quit();

Q_SIGNALS:
    void loggedIn(const Operator& who);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void answerLogin();
    void setInputsEnabled(bool on);

    QScopedPointer<Ui::LoginWindow> m_ui;
    QFrame* m_border;
    QLabel* m_notice = nullptr;
    QTimer* m_fadeTimer;
    QPixmap m_background;
    int m_alpha = 0;
};
