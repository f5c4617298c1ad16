#include "dragmonitor.h"

#include "dragsensor.h"

#include <QMimeData>
#include <QPointer>

namespace ostrel::x11 {

DragMonitor::DragMonitor(std::unique_ptr<DragSensor> sensor, LinkReading links, QObject *parent)
    : QObject(parent)
    , m_sensor(std::move(sensor))
    , m_links(std::move(links))
{
    m_timer.setInterval(pollInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DragMonitor::tick);
    connect(m_sensor.get(), &DragSensor::leftButtonPressed, this, &DragMonitor::mouseDown);
    connect(m_sensor.get(), &DragSensor::dragSelectionTaken, this, &DragMonitor::selectionTaken);
    connect(m_sensor.get(), &DragSensor::leftButtonReleased, this, [this] {
        if (m_timer.isActive()) {
            tick();
        }
    });
    // A modifier pressed during a drag is seen at once, with the pointer's
    // place at that moment: the wheel opens around it. The key events tell
    // neither (and a pointer moved by software sends no motion to follow),
    // so the server is asked.
    connect(m_sensor.get(), &DragSensor::modifierKeyMoved, this, [this] {
        if (m_timer.isActive() && m_dragging) {
            tick();
        }
    });
}

DragMonitor::~DragMonitor()
{
    // The sensor goes first so that no read answers into a half-destroyed monitor.
    m_sensor.reset();
}

bool DragMonitor::start()
{
    if (m_started) {
        return true;
    }
    m_started = m_sensor->start();
    return m_started;
}

void DragMonitor::mouseDown()
{
    // Every press sets the reference: a change seen later in this press is a drag.
    m_changeCountAtDown = m_sensor->changeCount();
    ensureTimer();
}

void DragMonitor::selectionTaken()
{
    // A drag began while no press was seen (the press came before the
    // monitor started, or the server reports no raw buttons): examine this
    // change as if the press had just been seen.
    if (!m_timer.isActive()) {
        m_changeCountAtDown = m_sensor->changeCount() - 1;
        ensureTimer();
    }
}

void DragMonitor::ensureTimer()
{
    if (m_timer.isActive()) {
        return;
    }
    m_timer.start();
    tick();
}

void DragMonitor::tick()
{
    const DragSensor::PointerState pointer = m_sensor->pointer();
    m_position = pointer.position;
    if (!pointer.leftButtonHeld) {
        m_timer.stop();
        if (m_pendingRead != 0) {
            m_pendingRead = 0;
            m_sensor->cancelRead();
        }
        if (m_dragging) {
            m_dragging = false;
            m_lastFlags = {};
            Q_EMIT dragEnded();
        }
        return;
    }
    if (!m_dragging) {
        if (m_pendingRead != 0) {
            return;
        }
        const qint64 count = m_sensor->changeCount();
        if (count == m_changeCountAtDown) {
            return;
        }
        // The change is consumed whatever the read finds.
        m_changeCountAtDown = count;
        const quint64 request = ++m_lastRequest;
        m_pendingRead = request;
        m_sensor->readOffer([this, request](std::unique_ptr<QMimeData> data) { offerRead(request, std::move(data)); });
        return;
    }
    reportModifiers(pointer.modifiers);
}

void DragMonitor::offerRead(quint64 request, std::unique_ptr<QMimeData> data)
{
    if (request != m_pendingRead) {
        return;
    }
    m_pendingRead = 0;
    if (!m_timer.isActive() || !data) {
        return;
    }
    const auto items = readDraggedItems(*data, m_links);
    if (!items) {
        return;
    }
    m_dragging = true;
    ++m_detectedDrags;
    m_lastFlags = {};
    const QPointer<DragMonitor> alive(this);
    Q_EMIT dragBegan(*items);
    if (!alive || !m_dragging) {
        return;
    }
    // The button may have been let go while the offer was read.
    const DragSensor::PointerState pointer = m_sensor->pointer();
    m_position = pointer.position;
    if (!pointer.leftButtonHeld) {
        tick();
        return;
    }
    reportModifiers(pointer.modifiers);
}

void DragMonitor::reportModifiers(Qt::KeyboardModifiers modifiers)
{
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (modifiers == m_lastFlags) {
        return;
    }
    m_lastFlags = modifiers;
    Q_EMIT modifiersChanged(modifiers);
}

} // namespace ostrel::x11
