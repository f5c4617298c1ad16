#pragma once

#include "clipboardwriter.h"

class QMimeData;

namespace ostrel::desktop {

// The X11 clipboard selection through QClipboard. Needs a QGuiApplication.
// The application owns the selection until something else is copied, so the
// content stays while the application runs.
class QtClipboardWriter final : public ClipboardWriter {
public:
    bool writeFiles(const QList<QUrl> &files) override;
    bool writeText(const QString &text) override;

    // The data that copying `files` offers.
    static QMimeData *filesData(const QList<QUrl> &files);
};

} // namespace ostrel::desktop
