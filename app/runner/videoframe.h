#pragma once

#include "foundation/cancellation.h"

#include <QImage>
#include <QString>

namespace ostrel::runner {

// One picture of a video for its preview, read with FFmpeg: the first frame
// at a tenth of the clip's length (at its start when the length is unknown),
// scaled to fit `bounds`. A null image when the file holds no video stream or
// cannot be decoded. Runs on a worker thread; cancellation stops the reading.
class VideoFrame final {
public:
    VideoFrame() = delete;

    static QImage grab(const QString &path, const QSize &bounds, const foundation::CancellationToken &cancellation);
};

} // namespace ostrel::runner
