#pragma once

#include <QImage>
#include <QList>
#include <QUrl>

namespace ostrel::desktop {

// The desktop's general clipboard, read only. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The copied local files, in clipboard order; other links are left out.
    virtual QList<QUrl> fileUrls() const = 0;
    // The copied picture; a null image when there is none or it cannot be decoded.
    virtual QImage image() const = 0;
    virtual bool hasFileUrls() const = 0;
    virtual bool hasImage() const = 0;

protected:
    Clipboard() = default;
    Clipboard(const Clipboard &) = default;
    Clipboard &operator=(const Clipboard &) = default;
};

} // namespace ostrel::desktop
