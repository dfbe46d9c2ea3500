#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTimer;

// The login form: fades in, lists the operators and opens the main window on a correct password.
class frmLogin final : public QWidget {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);
    // Reads the operators and the company name; false (after a message) when the database fails.
    bool load();
    int alpha() const { return mAlpha; }
    QTimer* timer() const { return Timer1; }

public Q_SLOTS:
    void Timer1_Timer();
    void cmdDL_Click();
    void cmdTC_Click();

Q_SIGNALS:
    void loggedIn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QComboBox* Combo1;
    QLineEdit* txtPass;
    QPushButton* cmdDL;
    QPushButton* cmdTC;
    QFrame* Shape1;
    QTimer* Timer1;
    QPixmap m_background;
    int mAlpha = 0;
};
