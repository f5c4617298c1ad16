#pragma once

class QDropEvent;

namespace ostrel::x11 {

// Every drop target of the application takes drops as a copy, never as a
// move or a link, whatever keys are held: with Shift held, Qt and GTK
// sources propose a move, and a file manager deletes the user's file after
// one. Accepts `event` (a drag move or a drop) as a copy and answers true;
// when the source offers no copy, refuses it and answers false.
bool acceptAsCopy(QDropEvent &event);

} // namespace ostrel::x11
