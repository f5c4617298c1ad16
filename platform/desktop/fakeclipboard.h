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

    quint64 changeCount() const override { return changes; }
    std::optional<QString> text() const override { return plainText; }
    bool isConcealed() const override { return concealed; }

    // Puts `copied` on the clipboard as a copy by another program would.
    void copy(const QString &copied, bool secret = false)
    {
        plainText = copied;
        concealed = secret;
        ++changes;
    }

    QList<QUrl> urls;
    QImage picture;
    std::optional<QString> plainText;
    bool concealed = false;
    quint64 changes = 0;
};

} // namespace ostrel::desktop
