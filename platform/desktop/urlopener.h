#pragma once

#include <QUrl>

namespace ostrel::desktop {

// Hands a URL to the desktop's handler for it: a folder to the file manager,
// a mailto: link to the mail application. Main thread only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when a handler took the URL.
    virtual bool open(const QUrl &url) = 0;

protected:
    UrlOpener() = default;
    UrlOpener(const UrlOpener &) = default;
    UrlOpener &operator=(const UrlOpener &) = default;
};

} // namespace ostrel::desktop
