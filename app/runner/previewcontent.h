#pragma once

#include "foundation/cancellation.h"

#include <QImage>
#include <QString>
#include <QUrl>

namespace ostrel::runner {

// What the preview window shows of one file: a picture (an image, the first
// page of a PDF, a frame of a video), the start of a text, or nothing (the
// window then shows the file's name).
struct PreviewContent {
    enum class Kind { picture, text, none };

    Kind kind = Kind::none;
    QImage picture;
    QString text;

    // The most of a text file that is read.
    static constexpr qint64 textLimit = 64 * 1024;

    // Reads the file, pictures scaled to fit `bounds`. Never throws: what
    // cannot be read gives `none`. Runs on a worker thread.
    static PreviewContent load(const QUrl &file, const QSize &bounds, const foundation::CancellationToken &cancellation);
};

} // namespace ostrel::runner
