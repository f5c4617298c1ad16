/*
 * Plays the desktop in memory. Controls that change the state do so before they emit, so a slot
 * that asks back sees the new values. One callback at most waits for an offer, answered from the
 * event loop or by hand.
 */
#include "fakedragsensor.h"

#include <QTimer>

namespace ostrel::x11 {

FakeDragSensor::FakeDragSensor(QObject *parent)
    : DragSensor(parent)
{
}

bool FakeDragSensor::start()
{
    m_started = true;
    return true;
}

DragSensor::PointerState FakeDragSensor::pointer()
{
    ++m_pointerQueries;
    return m_state;
}

void FakeDragSensor::readOffer(OfferCallback done)
{
    ++m_reads;
    m_pending = std::move(done);
    // Requests and cancels both advance this number, so a queued answer can tell it is outdated:
    // after reads 1 and 2 in one loop turn, only the timer holding 2 answers.
    const quint64 generation = ++m_generation;
    if (!m_holdReads) {
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation && m_pending) {
                answerPendingRead();
            }
        });
    }
}

void FakeDragSensor::cancelRead()
{
    m_pending = nullptr;
    ++m_generation;
}

void FakeDragSensor::press()
{
    m_state.leftButtonHeld = true;
    Q_EMIT leftButtonPressed();
}

void FakeDragSensor::release(bool announce)
{
    // Unannounced, the release shows only at the next pointer() call.
    m_state.leftButtonHeld = false;
    if (announce) {
        Q_EMIT leftButtonReleased();
    }
}

void FakeDragSensor::pressKeys(Qt::KeyboardModifiers modifiers, quint32 serverTime)
{
    m_state.modifiers = modifiers;
    // Zero keeps the earlier event time.
    if (serverTime != 0) {
        m_lastEventTime = serverTime;
    }
    Q_EMIT modifierKeyMoved();
}

void FakeDragSensor::pressEscape()
{
    if (escapeWatch() != EscapeWatch::off) {
        Q_EMIT escapePressed();
    }
}

void FakeDragSensor::pressButtonElsewhere(Qt::MouseButton button, quint32 serverTime)
{
    m_lastEventTime = serverTime;
    Q_EMIT buttonPressed(button, serverTime);
}

void FakeDragSensor::beginDrag(const QMap<QString, QByteArray> &formats, bool announce)
{
    // Reads copy the offer when answered, so a read still waiting gets this newer one.
    m_offer = formats;
    ++m_changeCount;
    if (announce) {
        Q_EMIT dragSelectionTaken();
    }
}

void FakeDragSensor::answerPendingRead(bool withData)
{
    if (!m_pending) {
        return;
    }
    // Cleared before the call, because `done` may request another read, whose callback must
    // survive.
    OfferCallback done = std::move(m_pending);
    m_pending = nullptr;
    done(withData ? offerCopy() : nullptr);
}

std::unique_ptr<QMimeData> FakeDragSensor::offerCopy() const
{
    auto data = std::make_unique<QMimeData>();
    for (auto it = m_offer.cbegin(); it != m_offer.cend(); ++it) {
        data->setData(it.key(), it.value());
    }
    return data;
}

} // namespace ostrel::x11
