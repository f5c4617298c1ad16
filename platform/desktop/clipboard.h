#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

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

    // A number that moves whenever the clipboard's content changes (here or
    // in another program); reading it costs nothing.
    virtual quint64 changeCount() const = 0;
    // The copied plain text; none when the clipboard holds no text.
    virtual std::optional<QString> text() const = 0;
    // Whether the program that copied it marked the content secret (password
    // managers do): such content is never looked at.
    virtual bool isConcealed() const = 0;

protected:
    Clipboard() = default;
    Clipboard(const Clipboard &) = default;
    Clipboard &operator=(const Clipboard &) = default;
};

} // namespace ostrel::desktop
