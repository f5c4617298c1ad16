#pragma once

#include "draggeditems.h"
#include "pasteboardreaders.h"

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QMimeData;

namespace ostrel::x11 {

class DragSensor;

// Notices, system-wide, that the user drags files or a web link, reports the
// wheel's modifier keys held during that drag and the release of the button.
// It never grabs anything: while the left button is held it polls the
// pointer every 22 ms (and at once when a modifier key moves during a drag)
// and watches the count of drags started; when that count moves it reads
// what the drag offers (asynchronously, never blocking a poll) and, when the
// wheel can work on it, reports the drag.
// Main thread only; one per wheel controller.
class DragMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval { 22 };

    // `links` tells the web links a drag offers (see pasteboardreaders.h).
    DragMonitor(std::unique_ptr<DragSensor> sensor, LinkReading links, QObject *parent = nullptr);
    ~DragMonitor() override;
    Q_DISABLE_COPY_MOVE(DragMonitor)

    // Starts watching the desktop; a second call does nothing. False when
    // the desktop cannot be watched.
    bool start();

    // Drags recognised since creation; only ever counts up.
    qint64 detectedDrags() const { return m_detectedDrags; }
    bool isDragging() const { return m_dragging; }
    bool isPolling() const { return m_timer.isActive(); }
    DragSensor &sensor() const { return *m_sensor; }
    // Where the newest poll found the pointer (as DragSensor::PointerState
    // tells it); when modifiersChanged is emitted, that poll has just been
    // made, so a wheel opened in answer needs no question of its own.
    std::optional<QPoint> pointerPosition() const { return m_position; }

Q_SIGNALS:
    // Once per recognised drag.
    void dragBegan(const ostrel::x11::DraggedItems &items);
    // The held modifier keys (Shift, Control, Alt, Meta) changed during a
    // recognised drag; when keys are already held as the drag is recognised,
    // this follows dragBegan at once.
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // The left button was released after a recognised drag.
    void dragEnded();

private:
    void mouseDown();
    void selectionTaken();
    void ensureTimer();
    void tick();
    void offerRead(quint64 request, std::unique_ptr<QMimeData> data);
    void reportModifiers(Qt::KeyboardModifiers modifiers);

    std::unique_ptr<DragSensor> m_sensor;
    LinkReading m_links;
    QTimer m_timer;
    bool m_started = false;
    qint64 m_changeCountAtDown = 0;
    bool m_dragging = false;
    Qt::KeyboardModifiers m_lastFlags;
    std::optional<QPoint> m_position;
    qint64 m_detectedDrags = 0;
    // The read of a consumed change still on its way; 0 when none.
    quint64 m_pendingRead = 0;
    quint64 m_lastRequest = 0;
};

} // namespace ostrel::x11
