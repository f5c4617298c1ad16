#pragma once

class QWidget;

namespace ostrel::ui {

// The frame of the sheets and small dialogs (the downloads window's sheets,
// the options window, the notices, the signature pad). Like a sheet, they
// carry no title bar of the window manager's: nothing to minimise or
// maximise, whichever window manager runs (some draw those buttons whatever
// a window asks) and the same look without one. Each draws its own edge
// (GlassBackdrop::Edge::visible) so that it stands out from the window
// behind it, shows its title in its content, and keeps it as the window's
// title for task lists and window switchers. Dragging its background moves
// it as a title bar would: the window manager's own move (with its snapping
// and keys), or by hand without a window manager. It stays where it was
// shown or last moved, by whatever means, when its content makes it grow.
// Escape and its own buttons close it.
enum class SmallWindowKind {
    // A dialog of its parent's window: the window manager keeps it above
    // that window (it is transient for it) and centres it there.
    sheet,
    // A panel of no window, floating above every window.
    panel,
};

// Sets `window`'s flags (call it before the window is shown), keeps its
// place and lets its background move it.
void makeSmallWindow(QWidget &window, SmallWindowKind kind);

} // namespace ostrel::ui
