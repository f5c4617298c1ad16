#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace ostrel::x11 {

// What the drag monitor reads from the desktop: the pointer (buttons,
// position, the four modifier keys), a count of drags started anywhere on
// screen, and what the newest drag offers. The X11 implementation watches
// the server without grabs; the fake is driven by tests.
// Main thread only.
class DragSensor : public QObject {
    Q_OBJECT

public:
    ~DragSensor() override;

    struct PointerState {
        bool leftButtonHeld = false;
        // Which of Shift, Control, Alt and Meta (Super) are held; no other
        // key or lock is reported.
        Qt::KeyboardModifiers modifiers;
        // Where the pointer is, in the application's screen coordinates;
        // none when the sensor cannot say in those (scaled screens).
        std::optional<QPoint> position;
    };

    // Starts watching; false when the desktop cannot be watched (no X
    // server, a missing extension). Idempotent.
    virtual bool start() = 0;
    virtual PointerState pointer() = 0;
    // Grows by one each time a drag takes the drag selection.
    virtual qint64 changeCount() = 0;

    // Reads what the newest drag offers. `done` is called once, later (never
    // from inside this call), on the main thread, with the data read or null
    // when nothing could be read in time; never after the sensor is gone.
    // A new request replaces one still waiting, whose `done` is not called.
    using OfferCallback = std::function<void(std::unique_ptr<QMimeData>)>;
    virtual void readOffer(OfferCallback done) = 0;
    virtual void cancelRead() = 0;

    // The X server time of the newest button, key or drag-selection event
    // seen (0 before any): the time of what the user just did, which a
    // window shown in answer carries so that the window manager's
    // focus-stealing prevention lets it come to the front.
    virtual quint32 lastEventTime() = 0;

    // How Escape is followed: not at all while no wheel shows; while one
    // shows, a press anywhere is announced (escapePressed); while a wheel
    // opened without a drag shows, the press is also kept from the window
    // that has the keyboard, as a menu keeps it.
    enum class EscapeWatch {
        off,
        seen,
        taken,
    };
    virtual void watchEscape(EscapeWatch watch) = 0;
    EscapeWatch escapeWatch() const { return m_escapeWatch; }

Q_SIGNALS:
    // The left button went down anywhere on screen.
    void leftButtonPressed();
    // The left button went up; the monitor then looks at once instead of at
    // its next poll.
    void leftButtonReleased();
    // A drag took the drag selection (the change count just grew).
    void dragSelectionTaken();
    // The left or right button went down anywhere on screen, at `serverTime`.
    void buttonPressed(Qt::MouseButton button, quint32 serverTime);
    // One of the wheel's modifier keys went down or up somewhere; no other
    // key but a watched Escape is looked at. pointer() says which are held
    // now.
    void modifierKeyMoved();
    // Escape went down somewhere while it was watched.
    void escapePressed();

protected:
    explicit DragSensor(QObject *parent = nullptr);
    void setEscapeWatch(EscapeWatch watch) { m_escapeWatch = watch; }

private:
    EscapeWatch m_escapeWatch = EscapeWatch::off;
};

} // namespace ostrel::x11
