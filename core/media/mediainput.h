#pragma once

#include "foundation/cancellation.h"

#include <QString>

struct AVFormatContext;

namespace ostrel::media {

// A dropped media file, opened for demuxing. Dropped files are outside data:
// only the local "file" protocol may be used (no network, no nested URLs),
// only the demuxers of one fixed list may read it (no playlists, concat
// scripts, image sequences or devices), and only a regular file is opened (a
// FIFO or a device would block or never end). The stream information is read
// before the constructor returns.
//
// Cancellation reaches FFmpeg through the interrupt callback, which polls the
// token; the object must therefore stay where it was made (neither copied nor
// moved). Used on one thread at a time.
class MediaInput final {
public:
    // Throws ActionError::cannotRead with the file's name when the file cannot
    // be opened or read by an accepted demuxer; CancelledError when the token
    // was cancelled meanwhile.
    explicit MediaInput(const QString &path, foundation::CancellationToken cancellation = {});
    ~MediaInput();
    MediaInput(const MediaInput &) = delete;
    MediaInput &operator=(const MediaInput &) = delete;

    AVFormatContext *context() const { return m_context; }
    const QString &path() const { return m_path; }
    // The file's name with its extension, as errors name it.
    QString fileName() const;
    bool isCancelled() const { return m_cancellation.isCancelled(); }

    // The demuxers allowed to read dropped files, as FFmpeg's comma-separated
    // whitelist.
    static const char *demuxerWhitelist();

private:
    static int interrupt(void *opaque);

    QString m_path;
    foundation::CancellationToken m_cancellation;
    AVFormatContext *m_context = nullptr;
};

// Sets FFmpeg's process-wide log level once (errors only): the libraries
// would otherwise print every warning about a damaged file to stderr.
void initialiseFFmpeg();

} // namespace ostrel::media
