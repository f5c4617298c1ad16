/*
 * Keeps the orb's shared state: a setter stores the new value first and emits its signal
 * afterwards, so a slot that reads the model back, as the panel's settle() does, already sees the
 * new state.
 */
#include "orbmodel.h"

namespace ostrel::orb {
namespace {

// Stores `value` and reports whether it changed.
bool assign(bool &field, bool value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

void OrbModel::setHovering(bool value)
{
    if (assign(m_hovering, value)) {
        Q_EMIT hoveringChanged(value);
    }
}

void OrbModel::setDropTargeted(bool value)
{
    if (assign(m_dropTargeted, value)) {
        Q_EMIT dropTargetedChanged(value);
    }
}

void OrbModel::setTucked(bool value)
{
    if (assign(m_tucked, value)) {
        Q_EMIT tuckedChanged(value);
    }
}

void OrbModel::setExpanded(bool value)
{
    if (assign(m_expanded, value)) {
        Q_EMIT expandedChanged(value);
    }
}

void OrbModel::setAnchorLeading(bool value)
{
    if (assign(m_anchorLeading, value)) {
        Q_EMIT anchorLeadingChanged(value);
    }
}

void OrbModel::setRecent(QList<run::RecentStore::Entry> entries)
{
    // The lists are compared in order, so the same entries in another order also count as a
    // change.
    if (entries != m_recent) {
        m_recent = std::move(entries);
        Q_EMIT recentChanged();
    }
}

} // namespace ostrel::orb
