#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace ostrel::desktop {

// Puts things on the desktop's general clipboard, replacing what it held.
// Main thread only.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;

    // Files, so that file managers can paste them: a URI list plus GNOME's
    // "copied files" form. True when the clipboard took them.
    virtual bool writeFiles(const QList<QUrl> &files) = 0;
    // Plain text. True when the clipboard took it.
    virtual bool writeText(const QString &text) = 0;

protected:
    ClipboardWriter() = default;
    ClipboardWriter(const ClipboardWriter &) = default;
    ClipboardWriter &operator=(const ClipboardWriter &) = default;
};

} // namespace ostrel::desktop
