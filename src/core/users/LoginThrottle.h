#pragma once

// How long a login waits before it answers, so passwords cannot be tried quickly one after another:
// the first three tries answer at once, then each wrong password in a row doubles the wait (one
// second, two, four, ... up to a minute). A correct password starts again.
class LoginThrottle {
public:
    int delayBeforeAnswerMs() const
    {
        if (m_failures < 3)
            return 0;
        const int doublings = m_failures - 3;
        return doublings >= 6 ? 60000 : 1000 << doublings;
    }
    void recordFailure() { ++m_failures; }
    void recordSuccess() { m_failures = 0; }

private:
    int m_failures = 0;
};
