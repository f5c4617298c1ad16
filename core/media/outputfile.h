#pragma once

#include <QString>

#include <cstdint>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;

namespace ostrel::media {

// The file a muxer writes: created exclusively (never an existing file, never
// through a link planted at the name) and written through an I/O context over
// our own descriptor, so FFmpeg never opens the path for writing itself. When
// a muxer reopens its output for reading (MP4's fast start moves the index to
// the front), it is handed a reader over the same descriptor.
//
// The file is not removed here: the caller's write-or-remove step deletes a
// failed output. One thread at a time.
class OutputFile final {
public:
    // Throws ActionError::cannotWrite with `displayName` when the file cannot
    // be created (it exists, a link is in the way, no permission, no space).
    OutputFile(const QString &path, const QString &displayName);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes `context` write into this file (its pb, url and reopen hooks).
    // The file must outlive the context's use.
    void attach(AVFormatContext *context);
    // Flushes what the muxer buffered; throws ActionError::cannotWrite when
    // any write failed.
    void finish();

    const QString &path() const { return m_path; }
    const QString &displayName() const { return m_displayName; }

private:
    // FFmpeg 5.1 passes the buffer as non-const.
    static int write(void *opaque, uint8_t *data, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);
    static int
    openForReading(AVFormatContext *context, AVIOContext **io, const char *url, int flags, AVDictionary **options);
    static int closeReader(AVFormatContext *context, AVIOContext *io);

    QString m_path;
    QString m_displayName;
    int m_fd = -1;
    int m_writeError = 0;
    AVIOContext *m_io = nullptr;
};

} // namespace ostrel::media
