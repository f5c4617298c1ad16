#pragma once

#include "clipboard.h"

namespace ostrel::desktop {

// A clipboard holding what the test put there.
class FakeClipboard final : public Clipboard {
public:
    QList<QUrl> fileUrls() const override
    {
        QList<QUrl> files;
        for (const QUrl &url : urls) {
            if (url.isLocalFile()) {
                files.append(url);
            }
        }
        return files;
    }
    QImage image() const override { return picture; }
    bool hasFileUrls() const override { return !fileUrls().isEmpty(); }
    bool hasImage() const override { return !picture.isNull(); }

    QList<QUrl> urls;
    QImage picture;
};

} // namespace ostrel::desktop
