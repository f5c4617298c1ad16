#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace ostrel::desktop {

// What an interactive screenshot gave.
struct ScreenshotResult {
    enum class Kind {
        picture,     // `picture`: the part of the screen the user chose
        file,        // `file`: a local file another program wrote; it is to be checked and copied, never used in place
        cancelled,   // the user changed their mind: nothing is to be shown
        failed,      // the screenshot was refused or broke
        unavailable, // this way of taking screenshots does not work in this session
    };
    Kind kind = Kind::cancelled;
    QImage picture;
    QString file;
};

// A way of letting the user choose a part of the screen. Main thread only.
class ScreenshotSource {
public:
    virtual ~ScreenshotSource() = default;
    // Starts the choice; `done` is called once, later, on the main thread,
    // unless the source is destroyed first. One choice at a time.
    virtual void take(std::function<void(ScreenshotResult)> done) = 0;

protected:
    ScreenshotSource() = default;
    ScreenshotSource(const ScreenshotSource &) = default;
    ScreenshotSource &operator=(const ScreenshotSource &) = default;
};

} // namespace ostrel::desktop
