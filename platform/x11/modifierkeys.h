#pragma once

#include <QtGlobal>

namespace ostrel::x11 {

// The modifier mask of the wheel: the four keys it binds, with the bit values
// the stored bindings use. Caps Lock, Num Lock and every other modifier never
// reach it.
namespace ModifierKeys {
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000; // Alt
inline constexpr quint64 command = 0x100000; // Super
inline constexpr quint64 mask = shift | control | option | command;
} // namespace ModifierKeys

} // namespace ostrel::x11
