#pragma once

#include "mediaasset.h"

#include "foundation/cancellation.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace ostrel::media {

// Pictures of a movie's first video track at given times: our counterpart of
// a media framework's image generator. Each picture is the one shown at the
// requested time (the last frame starting at or before it; the first frame
// for times before it, the last one for times past the end), turned upright
// as the track's display matrix says and scaled down to fit `maximumSize`
// (keeping its shape, never enlarged; an empty size keeps the full size).
//
// Requests in increasing time order decode the track once from front to
// back; a request before the previous one, or the first request past the
// start, seeks. The file stays open for the generator's life. One thread at
// a time; cancellation is polled while reading and decoding.
class VideoImageGenerator final {
public:
    // Throws ActionError::cannotRead naming the file when it cannot be opened
    // or has no video track; CancelledError when cancelled meanwhile.
    VideoImageGenerator(const MediaAsset &asset,
                        QSize maximumSize = {},
                        foundation::CancellationToken cancellation = {});
    ~VideoImageGenerator();
    VideoImageGenerator(const VideoImageGenerator &) = delete;
    VideoImageGenerator &operator=(const VideoImageGenerator &) = delete;

    // The size of every picture this generator makes.
    QSize pictureSize() const;

    // The picture at `seconds` from the movie's start, Format_RGB888.
    // Throws ActionError::cannotRead naming the file when no picture can be
    // decoded for that time; CancelledError when cancelled.
    QImage copyImage(double seconds);

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace ostrel::media
