/*
 * Holds the catalogue as families built on demand plus a list of later registrations. Listings go
 * through all(), which builds each family and copies the result under the lock; filtering by
 * accepts() and isAvailable() then works on that copy with the lock released. Lookup by id takes
 * another path and builds as few families as it can. On both paths a registered action hides a
 * family's action of the same id.
 */
#include "actionregistry.h"

#include <algorithm>
#include <atomic>

namespace ostrel::actions {

struct ActionRegistry::Family {
    QStringList idPrefixes;
    std::function<QList<ActionPtr>()> make;
    std::once_flag once;
    std::atomic<bool> isMade = false;
    QList<ActionPtr> actions; // under the registry's lock once made

    // False for a family without prefixes, so such a family is not built in the first pass of
    // action().
    bool mayHold(const QString &id) const
    {
        return std::any_of(idPrefixes.cbegin(), idPrefixes.cend(), [&](const QString &prefix) {
            return id.startsWith(prefix);
        });
    }
};

// The plain list becomes a single family without prefixes, whose maker returns the captured copy.
ActionRegistry::ActionRegistry(QList<ActionPtr> actions)
    : ActionRegistry(Lazily::fromFamilies, { ActionFamily { {}, [actions] { return actions; } } })
{
}

ActionRegistry::ActionRegistry(Lazily, QList<ActionFamily> families)
{
    for (ActionFamily &family : families) {
        // A Family holds a once_flag and an atomic and cannot be moved, so the vector stores
        // pointers.
        auto entry = std::make_unique<Family>();
        entry->idPrefixes = std::move(family.idPrefixes);
        entry->make = std::move(family.make);
        m_families.push_back(std::move(entry));
    }
}

// Defined here because unique_ptr needs the complete Family to delete it.
ActionRegistry::~ActionRegistry() = default;

ActionRegistry::Family &ActionRegistry::made(Family &family) const
{
    // make() runs before the lock is taken, so a slow one does not block work on other families.
    // If it throws, the flag stays unset and the next caller tries again. It must not ask this
    // registry for a listing, which would enter the same call_once again.
    std::call_once(family.once, [&] {
        QList<ActionPtr> actions = family.make();
        std::lock_guard lock(m_lock);
        family.actions = std::move(actions);
        family.isMade = true;
    });
    return family;
}

void ActionRegistry::makeAll() const
{
    for (const auto &family : m_families) {
        made(*family);
    }
}

void ActionRegistry::registerAction(ActionPtr action)
{
    const QString id = action->id();
    std::lock_guard lock(m_lock);
    // Removal and append share one lock, so no reader finds the id missing or doubled in between.
    // Registering an id again moves it to the end.
    m_registered.removeIf([&](const ActionPtr &existing) { return existing->id() == id; });
    m_registered.append(std::move(action));
}

QList<ActionPtr> ActionRegistry::all() const
{
    makeAll();
    std::lock_guard lock(m_lock);
    QSet<QString> registeredIds;
    for (const ActionPtr &action : m_registered) {
        registeredIds.insert(action->id());
    }
    QList<ActionPtr> list;
    for (const auto &family : m_families) {
        for (const ActionPtr &action : family->actions) {
            if (!registeredIds.contains(action->id())) {
                list.append(action);
            }
        }
    }
    list += m_registered;
    return list;
}

ActionPtr ActionRegistry::action(const QString &id) const
{
    // Under the lock only while a list is searched; availability is asked
    // outside it.
    const auto find = [&](const QList<ActionPtr> &actions) -> ActionPtr {
        std::lock_guard lock(m_lock);
        const auto found = std::find_if(actions.cbegin(), actions.cend(), [&](const ActionPtr &action) {
            return action->id() == id;
        });
        return found == actions.cend() ? nullptr : *found;
    };
    const auto available = [](const ActionPtr &action) { return action->isAvailable() ? action : nullptr; };
    // A registered action that is unavailable ends the search with null; the family action it
    // hides is not offered instead.
    if (const ActionPtr found = find(m_registered)) {
        return available(found);
    }
    // First the families that are made or may hold the id; then, for an id no
    // family claims, every other one.
    for (const bool claimedOnly : { true, false }) {
        // With families claiming "zip." and "pdf.", neither built yet, looking up "zip.pack"
        // builds only the first if it is found there. If it is not, the second pass builds the
        // remaining families in turn, so an unknown id costs the whole catalogue.
        for (const auto &family : m_families) {
            if (claimedOnly && !family->isMade && !family->mayHold(id)) {
                continue;
            }
            if (const ActionPtr found = find(made(*family).actions)) {
                return available(found);
            }
        }
    }
    return nullptr;
}

QList<ActionPtr> ActionRegistry::acceptingActions(ActionMode mode,
                                                  const ActionInput &input,
                                                  const QSet<QString> &disabled) const
{
    // Returns before all(), so an empty input builds no family.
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
    // std::sort is not stable; the id breaks ties so that equal sort orders still give a fixed
    // sequence.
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
