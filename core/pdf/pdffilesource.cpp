/*
 * Serves qpdf's reads from a 64 KiB window over a file descriptor. Moving about only changes
 * m_position; read and findAndSkipNextEOL compare it with the window's range and call fill when it
 * lies outside. Both leave last_offset for qpdf, and both go through atEnd when the position has
 * no data behind it. The window survives a seek, so returning to bytes it still holds needs no
 * system call.
 */
#include "pdffilesource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::pdf {
namespace {

constexpr size_t kWindow = 64 * 1024;

bool isEOL(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

// The window starts with length 0, so no position counts as inside it before the first fill.
PdfFileSource::PdfFileSource(const std::string &path)
    : m_name(path)
    , m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    , m_window(kWindow)
{
    struct stat info {
    };
    // The short circuit keeps fstat from running after a failed open, so errno still belongs to
    // the call that failed.
    if (!m_fd.isValid() || ::fstat(m_fd.get(), &info) != 0) {
        throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    m_size = info.st_size;
}

const std::string &PdfFileSource::getName() const
{
    return m_name;
}

qpdf_offset_t PdfFileSource::tell()
{
    return m_position;
}

// A whence other than SEEK_CUR or SEEK_END counts from the start. Seeking past the end is
// accepted; the next read finds nothing there and atEnd moves the position back.
void PdfFileSource::seek(qpdf_offset_t offset, int whence)
{
    qpdf_offset_t base = 0;
    if (whence == SEEK_CUR) {
        base = m_position;
    } else if (whence == SEEK_END) {
        base = m_size;
    }
    if (base + offset < 0) {
        throw std::runtime_error(m_name + ": seek before the beginning of the file");
    }
    m_position = base + offset;
}

void PdfFileSource::rewind()
{
    m_position = 0;
}

// The character itself is not needed, because stepping back makes the next read fetch it from the
// file again.
void PdfFileSource::unreadCh(char)
{
    if (m_position > 0) {
        --m_position;
    }
}

bool PdfFileSource::fill(qpdf_offset_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(m_fd.get(), m_window.data(), m_window.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw std::runtime_error(m_name + ": " + std::strerror(errno));
        }
        // A short read is normal: with a file of 100000 bytes, fill(65536) records a length of
        // 34464. At the end of the file the window becomes empty.
        m_windowStart = offset;
        m_windowLength = got;
        return got > 0;
    }
}

size_t PdfFileSource::read(char *buffer, size_t length)
{
    last_offset = m_position;
    size_t done = 0;
    while (done < length) {
        // With a full window from 0 and the position at 65500, 36 bytes remain, so a 128-byte read
        // copies those, refills at 65536 and takes the other 92. A position before the window also
        // makes this number positive, hence the separate test against m_windowStart.
        const qpdf_offset_t inWindow = m_windowStart + m_windowLength - m_position;
        if (m_position >= m_windowStart && inWindow > 0) {
            const size_t n = std::min(length - done, size_t(inWindow));
            std::memcpy(buffer + done, m_window.data() + (m_position - m_windowStart), n);
            done += n;
            m_position += qpdf_offset_t(n);
            continue;
        }
        if (length - done >= m_window.size()) {
            // A long read (a stream's data) goes straight to the caller.
            const ssize_t got = ::pread(m_fd.get(), buffer + done, length - done, m_position);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw std::runtime_error(m_name + ": " + std::strerror(errno));
            }
            if (got == 0) {
                break;
            }
            done += size_t(got);
            m_position += got;
            continue;
        }
        if (!fill(m_position)) {
            break;
        }
    }
    // A partial read keeps its position, and a request for zero bytes must not move it either.
    if (done == 0 && length > 0) {
        atEnd();
    }
    return done;
}

void PdfFileSource::atEnd()
{
    // Like qpdf's file source: a read that finds nothing leaves the position
    // at the end of the file, wherever it was.
    struct stat info {
    };
    if (::fstat(m_fd.get(), &info) == 0) {
        m_size = info.st_size;
    }
    m_position = m_size;
    last_offset = m_size;
}

qpdf_offset_t PdfFileSource::findAndSkipNextEOL()
{
    // Like qpdf's own sources: the offset of the next end-of-line character
    // (the end of the file when there is none), leaving the position after
    // the whole run of end-of-line characters that starts there.
    std::optional<qpdf_offset_t> found;
    for (;;) {
        const bool inWindow = m_position >= m_windowStart && m_position < m_windowStart + m_windowLength;
        if (!inWindow && !fill(m_position)) {
            atEnd();
            break;
        }
        const char *begin = m_window.data() + (m_position - m_windowStart);
        const char *end = m_window.data() + m_windowLength;
        // The found offset outlives a refill. If a window ends in \r and the next begins with \n,
        // the result stays the offset of \r while the position moves on past \n.
        if (!found) {
            const char *eol = std::find_if(begin, end, isEOL);
            m_position += eol - begin;
            if (eol == end) {
                continue;
            }
            found = m_position;
            begin = eol;
        }
        const char *after = std::find_if_not(begin, end, isEOL);
        m_position += after - begin;
        if (after != end) {
            break;
        }
    }
    last_offset = m_position;
    return found.value_or(m_position);
}

} // namespace ostrel::pdf
