#pragma once

#include "actions/actionmode.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <Qt>

#include <optional>

namespace ostrel::wheel {

// A combination of modifier keys bound to a wheel mode.
//
// Masks keep the bit values of the stored settings, which name the keys of the
// keyboard the settings were first written for; on this desktop they stand
// for these keys:
//
//   bit        stored name   key here
//   0x20000    Shift         Shift
//   0x40000    Control       Super
//   0x80000    Option        Alt
//   0x100000   Command       Ctrl
//
// so stored settings and defaults stay as they are. Only those four bits mean
// anything; 0 is a switched-off binding. A plain value, usable from any thread.
class ModifierBinding final {
public:
    static constexpr quint64 shift = 0x20000;
    static constexpr quint64 super = 0x40000;
    static constexpr quint64 alt = 0x80000;
    static constexpr quint64 ctrl = 0x100000;
    static constexpr quint64 allKeys = shift | super | alt | ctrl;

    constexpr ModifierBinding() = default;
    constexpr explicit ModifierBinding(quint64 raw)
        : m_raw(raw)
    {
    }

    constexpr quint64 raw() const { return m_raw; }
    constexpr bool isOff() const { return m_raw == 0; }
    friend constexpr bool operator==(ModifierBinding, ModifierBinding) = default;

    // The keys of a mask as shown to the user, always in the order Super, Alt,
    // Shift, Ctrl whatever order they were pressed in, joined by "+"
    // ("Alt+Shift" for 0xA0000); "—" when no key is set. Other bits are ignored.
    static QString symbols(quint64 mask);
    QString symbols() const { return symbols(m_raw); }

    // The held keys of Qt's modifiers as a mask (Meta is Super); other
    // modifiers (keypad, group switch) are dropped.
    static quint64 fromQt(Qt::KeyboardModifiers modifiers);

    // The keyed form: {"raw": mask}.
    QJsonObject toJson() const;
    static std::optional<ModifierBinding> fromJson(const QJsonObject &object);

private:
    quint64 m_raw = 0;
};

inline size_t qHash(ModifierBinding binding, size_t seed = 0) noexcept
{
    return ::qHash(binding.raw(), seed);
}

// The binding of each mode as the user set it; a mode without an entry takes
// its default binding.
using ModeBindings = QHash<actions::ActionMode, ModifierBinding>;

// The factory bindings: convert Shift, tools Shift+Alt, share Ctrl, download
// none (the download wheel never opens from the keys).
ModifierBinding defaultBinding(actions::ActionMode mode);
ModeBindings defaultBindings();

// The mode's entry in `bindings` (0 included), else its default.
ModifierBinding effectiveBinding(const ModeBindings &bindings, actions::ActionMode mode);

// The wheel the held keys open: the first of convert, tools and share whose
// binding is on and equals the held keys exactly (other bits of `flags` are
// ignored). Extra held keys therefore open nothing, and of two modes bound to
// the same keys the earlier wins.
std::optional<actions::ActionMode> modeForModifiers(const ModeBindings &bindings, quint64 flags);

// Every one of convert, tools and share whose binding is on and equal to
// another one's.
QSet<actions::ActionMode> conflictingModes(const ModeBindings &bindings);

} // namespace ostrel::wheel
