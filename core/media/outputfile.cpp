/*
 * Gives an FFmpeg muxer a newly created file through custom I/O callbacks over one descriptor. The
 * constructor creates the file, attach connects it to a format context, the muxer then calls write
 * and seek, and finish flushes and turns a stored error into an exception. A muxer that reopens
 * its output gets a Reader through openForReading and returns it through closeReader. Readers
 * borrow the descriptor and do not close it, so the OutputFile must outlive them.
 */
#include "outputfile.h"

#include "avhandles.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

namespace ostrel::media {
namespace {

// Large writes keep the muxer from making a system call per packet.
constexpr int kBufferSize = 1 << 20;

// The state of one reader handed to a muxer that reopens its output.
struct Reader {
    int fd = -1;
    int64_t offset = 0;
};

int readAt(void *opaque, uint8_t *data, int size)
{
    auto *reader = static_cast<Reader *>(opaque);
    for (;;) {
        // pread takes the position from the Reader and leaves the descriptor's own offset alone,
        // so reading back does not move the place where the muxer writes next.
        const ssize_t n = ::pread(reader->fd, data, static_cast<size_t>(size), reader->offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return AVERROR(errno);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        reader->offset += n;
        return static_cast<int>(n);
    }
}

int64_t seekReader(void *opaque, int64_t offset, int whence)
{
    auto *reader = static_cast<Reader *>(opaque);
    struct stat info {};
    // AVSEEK_FORCE is a flag bit that may be added to whence; it is masked so that the remaining
    // value matches a case.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return ::fstat(reader->fd, &info) == 0 ? info.st_size : AVERROR(errno);
    case SEEK_SET:
        reader->offset = offset;
        return reader->offset;
    case SEEK_CUR:
        reader->offset += offset;
        return reader->offset;
    case SEEK_END:
        if (::fstat(reader->fd, &info) != 0) {
            return AVERROR(errno);
        }
        reader->offset = info.st_size + offset;
        return reader->offset;
    default:
        return AVERROR(EINVAL);
    }
}

AVIOContext *makeContext(int writeFlag,
                         void *opaque,
                         int (*read)(void *, uint8_t *, int),
                         int (*write)(void *, uint8_t *, int),
                         int64_t (*seek)(void *, int64_t, int))
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer) {
        throw std::bad_alloc();
    }
    AVIOContext *io = avio_alloc_context(buffer, kBufferSize, writeFlag, opaque, read, write, seek);
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    return io;
}

void freeContext(AVIOContext *io)
{
    if (io) {
        // FFmpeg may have replaced the buffer since allocation, so the context's current pointer
        // is freed, and before the context that holds it.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

} // namespace

OutputFile::OutputFile(const QString &path, const QString &displayName)
    : m_path(path)
    , m_displayName(displayName)
{
    // Opened for reading as well as writing because the readers share this descriptor.
    m_fd = ::open(foundation::LocalPath::bytes(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        throw actions::ActionError::cannotWrite(displayName);
    }
    ::fchmod(m_fd, 0644);
    // No destructor runs after a throw here, so the descriptor is closed by hand.
    try {
        m_io = makeContext(1, this, nullptr, &OutputFile::write, &OutputFile::seek);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

OutputFile::~OutputFile()
{
    freeContext(m_io);
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void OutputFile::attach(AVFormatContext *context)
{
    context->pb = m_io;
    // Tells FFmpeg that pb belongs to the caller, so it is not closed with the context.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->opaque = this;
    context->io_open = &OutputFile::openForReading;
    context->io_close2 = &OutputFile::closeReader;
    // A reopening muxer passes this url back, and openForReading accepts it only when its bytes
    // equal the path, so both must be built the same way.
    av_freep(&context->url);
    context->url = av_strdup(foundation::LocalPath::bytes(m_path).constData());
}

void OutputFile::finish()
{
    // Data can still sit in the buffer, so a full disk may show up only at this flush; errors are
    // checked after it.
    avio_flush(m_io);
    if (m_writeError != 0 || m_io->error < 0) {
        throw actions::ActionError::cannotWrite(m_displayName);
    }
}

int OutputFile::write(void *opaque, uint8_t *data, int size)
{
    auto *file = static_cast<OutputFile *>(opaque);
    int done = 0;
    // A write may take only part of the data: if 600 of 1000 bytes are accepted, the next call
    // sends the 400 left from data + 600.
    while (done < size) {
        const ssize_t n = ::write(file->m_fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file->m_writeError = errno;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return done;
}

int64_t OutputFile::seek(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<OutputFile *>(opaque);
    // lseek has no size request, so FFmpeg's is answered from fstat and the position stays put.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(file->m_fd, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    const off_t position = ::lseek(file->m_fd, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

int OutputFile::openForReading(
    AVFormatContext *context, AVIOContext **io, const char *url, int flags, AVDictionary ** /*options*/)
{
    auto *file = static_cast<OutputFile *>(context->opaque);
    // Only our own output, and only for reading back what was written.
    if (!file || (flags & AVIO_FLAG_WRITE) || !url || foundation::LocalPath::bytes(file->m_path) != url) {
        return AVERROR(EPERM);
    }
    auto *reader = new Reader { file->m_fd, 0 };
    try {
        *io = makeContext(0, reader, &readAt, nullptr, &seekReader);
    } catch (...) {
        delete reader;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int OutputFile::closeReader(AVFormatContext *context, AVIOContext *io)
{
    auto *file = static_cast<OutputFile *>(context->opaque);
    // The main context is freed by the destructor; freeing it here too would free it twice.
    if (!io || (file && io == file->m_io)) {
        return 0;
    }
    delete static_cast<Reader *>(io->opaque);
    freeContext(io);
    return 0;
}

} // namespace ostrel::media
