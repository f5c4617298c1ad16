#pragma once

#include <QSize>

namespace ostrel::x11 {

// The X server's first map of a window with an alpha channel allocates and
// fills the window's off-screen copy (without a compositor, the server keeps
// one itself): several milliseconds for a window the wheel's size, the first
// time only, as later maps reuse the server's memory. Mapping a throw-away
// window of that size off-screen (unmanaged, never seen) and destroying it
// pays for it ahead. Does nothing without an X server or a 32-bit visual;
// leaves nothing behind. Any thread (a connection of its own).
void primeAlphaWindowMap(QSize size);

} // namespace ostrel::x11
