#pragma once

#include "dragsensor.h"

#include <QMimeData>

namespace ostrel::x11 {

// A desktop that tests drive by hand: they press and release the button,
// hold keys, start drags with given data and decide when a read answers.
class FakeDragSensor final : public DragSensor {
    Q_OBJECT

public:
    explicit FakeDragSensor(QObject *parent = nullptr);

    bool start() override;
    PointerState pointer() override;
    qint64 changeCount() override { return m_changeCount; }
    void readOffer(OfferCallback done) override;
    void cancelRead() override;
    quint32 lastEventTime() override { return m_lastEventTime; }
    void watchEscape(EscapeWatch watch) override { setEscapeWatch(watch); }

    // Test controls.
    void press(); // button down, leftButtonPressed
    void release(bool announce = true); // button up, leftButtonReleased when announced
    void setModifiers(Qt::KeyboardModifiers modifiers) { m_state.modifiers = modifiers; }
    void setPosition(std::optional<QPoint> position) { m_state.position = position; }
    // Holds `modifiers` and announces that a modifier key moved.
    void pressKeys(Qt::KeyboardModifiers modifiers, quint32 serverTime = 0);
    // Escape pressed: announced while it is watched, as the desktop's would be.
    void pressEscape();
    // A left or right press elsewhere on screen (buttonPressed only).
    void pressButtonElsewhere(Qt::MouseButton button, quint32 serverTime);
    void setLastEventTime(quint32 time) { m_lastEventTime = time; }
    // A drag takes the selection offering `formats` (MIME name to bytes).
    void beginDrag(const QMap<QString, QByteArray> &formats, bool announce = true);
    // Reads answer on the next event-loop turn unless held.
    void setHoldReads(bool hold) { m_holdReads = hold; }
    bool hasPendingRead() const { return bool(m_pending); }
    void answerPendingRead(bool withData = true);

    int pointerQueries() const { return m_pointerQueries; }
    int reads() const { return m_reads; }
    bool started() const { return m_started; }

private:
    std::unique_ptr<QMimeData> offerCopy() const;

    PointerState m_state;
    qint64 m_changeCount = 0;
    QMap<QString, QByteArray> m_offer;
    OfferCallback m_pending;
    quint64 m_generation = 0;
    bool m_holdReads = false;
    bool m_started = false;
    quint32 m_lastEventTime = 0;
    int m_pointerQueries = 0;
    int m_reads = 0;
};

} // namespace ostrel::x11
