#pragma once

#include <QObject>

#include <functional>

namespace ostrel::desktop {

// What became of the last registration.
enum class HotKeyStatus {
    off,         // nothing is registered (the off combination, or none yet)
    registered,  // the combination works from any application
    inUse,       // another application holds it: nothing is registered
    unavailable, // this session offers no global keys (not X11), or the key has no key here
};

// The one global hot key of the process: a key combination that runs an
// action whichever application has the focus. Registering replaces the
// previous combination and action; the outcome is kept and announced, so that
// Settings can say why a combination does nothing. Main thread only.
class HotKey : public QObject {
    Q_OBJECT

public:
    // The desktop's hot key, made on first use, alive until the application
    // object goes.
    static HotKey &shared();

    // Releases the registered combination, then registers `keyCode` with
    // `modifiers` (the stored values of HotKeyCombo) to run `action`. Key code
    // 0 with no modifiers registers nothing (off). Each physical press runs
    // the action once, later, on the main thread: a key held down does not
    // repeat it. Never fails beyond the status it returns.
    virtual HotKeyStatus registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> action) = 0;

    HotKeyStatus status() const { return m_status; }
    // The X server's time of the last press that ran the action (0 when
    // unknown): a window opened in answer to it may take the focus.
    quint32 lastPressTime() const { return m_pressTime; }

Q_SIGNALS:
    // After every registration, whether or not the status changed.
    void statusChanged(ostrel::desktop::HotKeyStatus status);

protected:
    explicit HotKey(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    // Keeps `action` for the next presses.
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Keeps and announces the outcome of a registration.
    void announce(HotKeyStatus status)
    {
        m_status = status;
        Q_EMIT statusChanged(status);
    }
    // A press at server time `serverTime`: the action current at the time of
    // the call runs on the next turn of the event loop, outside the event
    // that reported the press.
    void pressed(quint32 serverTime)
    {
        m_pressTime = serverTime;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_action) {
                    m_action();
                }
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void()> m_action;
    HotKeyStatus m_status = HotKeyStatus::off;
    quint32 m_pressTime = 0;
};

} // namespace ostrel::desktop
