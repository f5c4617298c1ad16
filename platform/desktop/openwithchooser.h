#pragma once

#include <QUrl>

#include <functional>

namespace ostrel::desktop {

// The desktop's own "open with" chooser for one file. Main thread only.
class OpenWithChooser {
public:
    // True when the chooser was shown; false when the desktop could not.
    using Shown = std::function<void(bool)>;

    virtual ~OpenWithChooser() = default;

    virtual bool isAvailable() const = 0;
    // Asks the desktop to let the user choose an application for `file`;
    // `shown` hears later whether it did.
    virtual void choose(const QUrl &file, Shown shown) = 0;

protected:
    OpenWithChooser() = default;
    OpenWithChooser(const OpenWithChooser &) = default;
    OpenWithChooser &operator=(const OpenWithChooser &) = default;
};

} // namespace ostrel::desktop
