#pragma once

namespace ostrel::run {

// The window that shows the toast's card: the application's floating panel
// that never takes focus, or a tool's console. Made once by the controller, on
// its first presentation, and kept. Main thread only.
class ToastPanel {
public:
    virtual ~ToastPanel() = default;

    // Sizes the card to `height` and to the toast's width, or wider where
    // its title needs it (up to a third of the screen), places it at the
    // bottom right of the screen under the pointer and shows it without
    // activating the application.
    virtual void present(int height) = 0;
    // Takes the card off the screen; the panel stays for the next card.
    virtual void orderOut() = 0;

protected:
    ToastPanel() = default;
    ToastPanel(const ToastPanel &) = default;
    ToastPanel &operator=(const ToastPanel &) = default;
};

} // namespace ostrel::run
