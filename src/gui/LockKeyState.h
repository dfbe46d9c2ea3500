#pragma once

#include <QObject>

// Follows Num Lock and Caps Lock: read from the X server where there is one, otherwise from the
// lock keys pressed while the program runs.
class LockKeyState final : public QObject {
    Q_OBJECT
public:
    explicit LockKeyState(QObject* parent = nullptr);
    bool numLock() const { return m_num; }
    bool capsLock() const { return m_caps; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    void set(bool num, bool caps);
    bool m_num = false;
    bool m_caps = false;
};
