#pragma once

#include "fileaction.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::actions {

// A part of the catalogue made only when first needed. Every id its actions
// carry begins with one of `idPrefixes`, so a lookup by id makes only the
// family that can hold that id.
struct ActionFamily {
    QStringList idPrefixes;
    std::function<QList<ActionPtr>()> make;
};

// The catalogue of every action the wheel can show. One lock guards the list;
// it is held only while the list is copied or changed, never while an action
// is asked anything. A family is made once, by the first call that needs it
// (every listing needs them all); the others wait for it. Callable from any
// thread.
class ActionRegistry final {
public:
    explicit ActionRegistry(QList<ActionPtr> actions = {});
    // The families' actions in family order, as if listed one after another.
    enum class Lazily { fromFamilies };
    ActionRegistry(Lazily, QList<ActionFamily> families);
    ~ActionRegistry();
    Q_DISABLE_COPY_MOVE(ActionRegistry)

    // The process-wide registry, built on first use from the built-in actions.
    // Defined by the catalogue library, which knows every concrete action.
    static ActionRegistry &shared();

    // Replaces every action with the same id and appends this one.
    void registerAction(ActionPtr action);
    // Every registered action, available or not.
    QList<ActionPtr> all() const;
    // The first action with exactly this id, or null; null too when that
    // action is not available here.
    ActionPtr action(const QString &id) const;
    // The available actions of `mode` that are not disabled and accept
    // `input`, sorted. An input without URLs has none.
    QList<ActionPtr> acceptingActions(ActionMode mode, const ActionInput &input, const QSet<QString> &disabled) const;
    // Every available action of `mode`, disabled or not, sorted.
    QList<ActionPtr> modeActions(ActionMode mode) const;

    // By sort order, then by id in code-point order.
    static bool isOrderedBefore(const FileAction &a, const FileAction &b);
    static void sort(QList<ActionPtr> &actions);

private:
    struct Family;
    Family &made(Family &family) const;
    void makeAll() const;

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Family>> m_families; // fixed once built
    // Registered later, in order; each hides the families' actions of its id.
    QList<ActionPtr> m_registered;
};

} // namespace ostrel::actions
