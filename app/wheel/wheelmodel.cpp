/*
 * Keeps the state the wheel is drawn from and tells listeners when it changes. A setter given the
 * value it already holds stays silent; otherwise it stores first and emits after, so a slot reads
 * the new value. Petals are replaced as a whole together with their geometry, and the shared index
 * links the two: a hit in the geometry is looked up in the petal list.
 */
#include "wheelmodel.h"

#include "localisation/l10n.h"

namespace ostrel::wheelui {

using localisation::L10n;
using wheel::WheelGeometry;

// Sized for a full wheel; setPetals leaves the canvas as it is, however few petals it lays out.
WheelModel::WheelModel(QObject *parent)
    : QObject(parent)
    , m_canvasSize(WheelGeometry(WheelGeometry::maxPetals).size())
{
}

void WheelModel::setMode(actions::ActionMode mode)
{
    if (m_mode != mode) {
        m_mode = mode;
        Q_EMIT changed();
    }
}

void WheelModel::setHoveredID(std::optional<QString> id)
{
    if (m_hoveredID != id) {
        m_hoveredID = std::move(id);
        Q_EMIT hoveredIDChanged();
        Q_EMIT changed();
    }
}

void WheelModel::setPhase(Phase phase)
{
    if (!(m_phase == phase)) {
        m_phase = phase;
        Q_EMIT phaseChanged();
        Q_EMIT changed();
    }
}

void WheelModel::setRunningID(std::optional<QString> id)
{
    if (m_runningID != id) {
        m_runningID = std::move(id);
        Q_EMIT changed();
    }
}

void WheelModel::setProgress(double progress)
{
    if (m_progress != progress) {
        m_progress = progress;
        Q_EMIT changed();
    }
}

void WheelModel::setSummary(const QString &summary)
{
    if (m_summary != summary) {
        m_summary = summary;
        Q_EMIT changed();
    }
}

void WheelModel::setSizeText(const QString &sizeText)
{
    if (m_sizeText != sizeText) {
        m_sizeText = sizeText;
        Q_EMIT changed();
    }
}

void WheelModel::setEmptyMessage(std::optional<QString> message)
{
    if (m_emptyMessage != message) {
        m_emptyMessage = std::move(message);
        Q_EMIT changed();
    }
}

void WheelModel::setBloomed(bool bloomed)
{
    if (m_bloomed != bloomed) {
        m_bloomed = bloomed;
        Q_EMIT bloomedChanged();
        Q_EMIT changed();
    }
}

void WheelModel::setMotion(Level motion)
{
    if (m_motion != motion) {
        m_motion = motion;
        Q_EMIT changed();
    }
}

// Emits even when the list is the same as before. Actions past maxPetals are dropped from the end.
void WheelModel::setPetals(const QList<actions::ActionPtr> &actions, actions::ActionMode mode)
{
    const QList<actions::ActionPtr> kept = actions.mid(0, WheelGeometry::maxPetals);
    m_geometry = WheelGeometry(int(kept.size()));
    m_mode = mode;
    m_petals.clear();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const actions::FileAction &action = *kept.at(i);
        m_petals.append(Petal { action.id(), action.title(), action.symbol(), m_geometry.slots().at(i), i });
    }
    m_emptyMessage = kept.isEmpty() ? std::optional<QString>(L10n::text(u"wheel.none")) : std::nullopt;
    Q_EMIT petalsChanged();
    // A hover survives if its id is in the new list. Resetting the field directly, not through
    // setHoveredID, keeps changed() to one emission.
    if (m_hoveredID && !petal(*m_hoveredID)) {
        m_hoveredID.reset();
        Q_EMIT hoveredIDChanged();
    }
    Q_EMIT changed();
}

// Petals, mode and texts stay; only the state of one opening is cleared.
void WheelModel::reset()
{
    setHoveredID(std::nullopt);
    setRunningID(std::nullopt);
    setProgress(0);
    setPhase({});
    setBloomed(false);
}

std::optional<WheelModel::Petal> WheelModel::petalAt(QPointF point) const
{
    const auto index = m_geometry.hitTest(point);
    if (!index || *index >= m_petals.size()) {
        return std::nullopt;
    }
    return m_petals.at(*index);
}

// The pointer goes into m_petals and holds only until the next setPetals; petalAt returns a copy
// instead.
const WheelModel::Petal *WheelModel::petal(const QString &id) const
{
    for (const Petal &petal : m_petals) {
        if (petal.id == id) {
            return &petal;
        }
    }
    return nullptr;
}

} // namespace ostrel::wheelui
