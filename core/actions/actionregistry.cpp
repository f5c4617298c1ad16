#include "actionregistry.h"

#include <algorithm>

namespace ostrel::actions {

ActionRegistry::ActionRegistry(QList<ActionPtr> actions)
    : m_actions(std::move(actions))
{
}

void ActionRegistry::registerAction(ActionPtr action)
{
    const QString id = action->id();
    std::lock_guard lock(m_lock);
    m_actions.removeIf([&](const ActionPtr &existing) { return existing->id() == id; });
    m_actions.append(std::move(action));
}

QList<ActionPtr> ActionRegistry::all() const
{
    std::lock_guard lock(m_lock);
    return m_actions;
}

ActionPtr ActionRegistry::action(const QString &id) const
{
    const QList<ActionPtr> actions = all();
    for (const ActionPtr &action : actions) {
        if (action->id() == id) {
            return action->isAvailable() ? action : nullptr;
        }
    }
    return nullptr;
}

QList<ActionPtr> ActionRegistry::acceptingActions(ActionMode mode,
                                                  const ActionInput &input,
                                                  const QSet<QString> &disabled) const
{
    if (input.urls().isEmpty()) {
        return {};
    }
    const QList<ActionPtr> actions = all();
    QList<ActionPtr> kept;
    for (const ActionPtr &action : actions) {
        if (action->mode() == mode && !disabled.contains(action->id()) && action->accepts(input)
            && action->isAvailable()) {
            kept.append(action);
        }
    }
    sort(kept);
    return kept;
}

QList<ActionPtr> ActionRegistry::modeActions(ActionMode mode) const
{
    const QList<ActionPtr> actions = all();
    QList<ActionPtr> kept;
    for (const ActionPtr &action : actions) {
        if (action->mode() == mode && action->isAvailable()) {
            kept.append(action);
        }
    }
    sort(kept);
    return kept;
}

bool ActionRegistry::isOrderedBefore(const FileAction &a, const FileAction &b)
{
    if (a.sortOrder() != b.sortOrder()) {
        return a.sortOrder() < b.sortOrder();
    }
    // QString compares UTF-16 code units; ids are ASCII, so this is code-point order.
    return QString::compare(a.id(), b.id(), Qt::CaseSensitive) < 0;
}

void ActionRegistry::sort(QList<ActionPtr> &actions)
{
    std::sort(actions.begin(), actions.end(), [](const ActionPtr &a, const ActionPtr &b) {
        return isOrderedBefore(*a, *b);
    });
}

} // namespace ostrel::actions
