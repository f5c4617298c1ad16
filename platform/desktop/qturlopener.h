#pragma once

#include "urlopener.h"

namespace ostrel::desktop {

// QDesktopServices, which asks the desktop (xdg-open on X11) to open the URL.
class QtUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace ostrel::desktop
