#pragma once

#include "clipboard.h"

namespace ostrel::desktop {

// The X11 clipboard selection through QClipboard. Needs a QGuiApplication.
class QtClipboard final : public Clipboard {
public:
    QList<QUrl> fileUrls() const override;
    QImage image() const override;
    bool hasFileUrls() const override;
    bool hasImage() const override;
};

} // namespace ostrel::desktop
