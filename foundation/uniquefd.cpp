/*
 * Closes owned descriptors and moves whole buffers or files between descriptors, going on after
 * interruptions and short writes; copyAll uses writeAll once the kernel's own copy is refused.
 */
#include "uniquefd.h"

#include <cerrno>
#include <fcntl.h>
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
    // Cleared before closing, so the destructor cannot close the same number again, even when
    // close() fails.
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
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        // write() may take less than asked: 10 of 100 bytes leaves 90 for the next turn.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copyAll(int in, int out, bool &readFailed)
{
    readFailed = false;
    bool kernelCopy = true;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            // The kernel cannot copy between these two; both offsets stand after whatever was
            // copied already, so read and write carry on from there.
            if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
        } else {
            char buffer[1 << 16];
            n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                readFailed = true;
                return false;
            }
            // At the end of input n is 0: writeAll writes nothing and succeeds, and the check
            // below ends the loop.
            if (!writeAll(out, buffer, static_cast<std::size_t>(n))) {
                return false;
            }
        }
        if (n == 0) {
            return true;
        }
    }
}

} // namespace ostrel::foundation
