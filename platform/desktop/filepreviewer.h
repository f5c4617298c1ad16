#pragma once

#include <QUrl>

namespace ostrel::desktop {

// The desktop's own quick preview of a file, where it has one. Main thread.
class FilePreviewer {
public:
    virtual ~FilePreviewer() = default;

    // Whether the desktop offers its previewer now.
    virtual bool isAvailable() const = 0;
    // Shows `file` in it, without waiting for an answer.
    virtual void show(const QUrl &file) = 0;

protected:
    FilePreviewer() = default;
    FilePreviewer(const FilePreviewer &) = default;
    FilePreviewer &operator=(const FilePreviewer &) = default;
};

} // namespace ostrel::desktop
