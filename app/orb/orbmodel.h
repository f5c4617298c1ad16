#pragma once

#include "run/recentstore.h"

#include <QList>
#include <QObject>

namespace ostrel::orb {

// The state the orb controller shares with the orb window and the expanded
// panel. The controller sets `tucked`, `expanded`, `anchorLeading` and
// `recent`; the orb's drop view sets `hovering` and `dropTargeted`. Every
// setter announces a change only when the value changes. Main thread only.
class OrbModel final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The pointer or a drag is over the orb.
    bool hovering() const { return m_hovering; }
    void setHovering(bool value);
    // A drag is over the orb.
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool value);
    // The orb is slid mostly beyond its screen's edge.
    bool tucked() const { return m_tucked; }
    void setTucked(bool value);
    // The expanded panel's content is shown (its entrance and exit follow it).
    bool expanded() const { return m_expanded; }
    void setExpanded(bool value);
    // The orb is on the left half of its screen: the panel opens to its right.
    bool anchorLeading() const { return m_anchorLeading; }
    void setAnchorLeading(bool value);
    // The newest five recent results when the panel last expanded.
    const QList<run::RecentStore::Entry> &recent() const { return m_recent; }
    void setRecent(QList<run::RecentStore::Entry> entries);

Q_SIGNALS:
    void hoveringChanged(bool hovering);
    void dropTargetedChanged(bool targeted);
    void tuckedChanged(bool tucked);
    void expandedChanged(bool expanded);
    void anchorLeadingChanged(bool leading);
    void recentChanged();

private:
    bool m_hovering = false;
    bool m_dropTargeted = false;
    bool m_tucked = false;
    bool m_expanded = false;
    bool m_anchorLeading = false;
    QList<run::RecentStore::Entry> m_recent;
};

} // namespace ostrel::orb
