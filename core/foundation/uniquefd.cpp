/*
 * Closes owned file descriptors and writes whole buffers to them. reset() ignores the result of
 * closing, while close() hands it back for callers that must know.
 */
#include "uniquefd.h"

#include <cerrno>
#include <unistd.h>

namespace ostrel::foundation {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

int UniqueFd::close()
{
    // Ownership is given up before closing, so a failed close is not tried again on a number that
    // may already be reused.
    const int fd = std::exchange(m_fd, -1);
    return fd < 0 ? 0 : ::close(fd);
}

bool writeAll(int fd, const void *data, std::size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied for the caller to report.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace ostrel::foundation
