/*
 * Turns held modifier keys into a bit mask and finds the mode bound to them. Lookup and conflict
 * search both read bindings through effectiveBinding(), so a mode the user never set takes part
 * with its default. The bindings are passed in by the caller; nothing is kept here between calls.
 */
#include "modifierbinding.h"

#include <QJsonValue>

namespace ostrel::wheel {

QString ModifierBinding::symbols(quint64 mask)
{
    QStringList keys;
    if (mask & super) {
        keys << QStringLiteral("Super");
    }
    if (mask & alt) {
        keys << QStringLiteral("Alt");
    }
    if (mask & shift) {
        keys << QStringLiteral("Shift");
    }
    if (mask & ctrl) {
        keys << QStringLiteral("Ctrl");
    }
    return keys.isEmpty() ? QStringLiteral("\u2014") : keys.join(u'+');
}

quint64 ModifierBinding::fromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= shift;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= ctrl;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= alt;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= super;
    }
    return mask;
}

QJsonObject ModifierBinding::toJson() const
{
    // QJsonValue has no unsigned 64-bit form, hence the signed cast.
    return QJsonObject { { QStringLiteral("raw"), static_cast<qint64>(m_raw) } };
}

std::optional<ModifierBinding> ModifierBinding::fromJson(const QJsonObject &object)
{
    const QJsonValue raw = object.value(QStringLiteral("raw"));
    if (!raw.isDouble()) {
        return std::nullopt;
    }
    const double value = raw.toDouble();
    // The round trip through an integer refuses fractions: 131072.5 becomes 131072 and no longer
    // matches.
    if (value < 0 || value != static_cast<double>(static_cast<qint64>(value))) {
        return std::nullopt;
    }
    // Bits outside the four keys are kept. A binding with such a bit is not off, yet
    // modeForModifiers() can never match it.
    return ModifierBinding(static_cast<quint64>(value));
}

ModifierBinding defaultBinding(actions::ActionMode mode)
{
    switch (mode) {
    case actions::ActionMode::convert:
        return ModifierBinding(ModifierBinding::shift);
    case actions::ActionMode::tools:
        return ModifierBinding(ModifierBinding::shift | ModifierBinding::alt);
    case actions::ActionMode::share:
        return ModifierBinding(ModifierBinding::ctrl);
    case actions::ActionMode::download:
        break;
    }
    return ModifierBinding();
}

ModeBindings defaultBindings()
{
    ModeBindings bindings;
    for (actions::ActionMode mode : actions::ActionMode::allCases()) {
        bindings.insert(mode, defaultBinding(mode));
    }
    return bindings;
}

ModifierBinding effectiveBinding(const ModeBindings &bindings, actions::ActionMode mode)
{
    // Looking for the entry itself tells a stored 0, which switches the mode off, from a missing
    // entry, which means the default.
    const auto found = bindings.constFind(mode);
    return found != bindings.constEnd() ? *found : defaultBinding(mode);
}

std::optional<actions::ActionMode> modeForModifiers(const ModeBindings &bindings, quint64 flags)
{
    const quint64 held = flags & ModifierBinding::allKeys;
    for (actions::ActionMode mode : actions::ActionMode::modifierModes()) {
        const ModifierBinding binding = effectiveBinding(bindings, mode);
        // Without the isOff() test, a switched-off mode would match when no key is held, as both
        // masks are 0. With the defaults, Shift+Alt gives 0xA0000, which differs from convert's
        // 0x20000 and equals tools' mask.
        if (!binding.isOff() && binding.raw() == held) {
            return mode;
        }
    }
    return std::nullopt;
}

QSet<actions::ActionMode> conflictingModes(const ModeBindings &bindings)
{
    QSet<actions::ActionMode> result;
    const QList<actions::ActionMode> modes = actions::ActionMode::modifierModes();
    for (qsizetype i = 0; i < modes.size(); ++i) {
        for (qsizetype j = i + 1; j < modes.size(); ++j) {
            // Defaults can collide with set bindings: convert set to 0x100000 conflicts with share
            // left at its default Ctrl, and both are reported.
            const ModifierBinding a = effectiveBinding(bindings, modes[i]);
            const ModifierBinding b = effectiveBinding(bindings, modes[j]);
            if (!a.isOff() && a == b) {
                result.insert(modes[i]);
                result.insert(modes[j]);
            }
        }
    }
    return result;
}

} // namespace ostrel::wheel
