#pragma once

#include <cstddef>
#include <utility>

namespace ostrel::foundation {

// An owned POSIX file descriptor, closed with the object.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes the current descriptor (if any) and owns `fd` instead.
    void reset(int fd = -1);
    // Closes now and returns close()'s result (0 when nothing was open): a
    // delayed write error can surface only here.
    int close();

private:
    int m_fd = -1;
};

// Writes all `size` bytes, retrying after interruptions. On failure returns
// false with errno set (EIO for a write that made no progress).
bool writeAll(int fd, const void *data, std::size_t size);

// Copies everything from `in` (at its offset) to `out`, by the kernel where
// the file systems allow. On failure returns false with errno set and
// `readFailed` telling whether reading or writing failed.
bool copyAll(int in, int out, bool &readFailed);

} // namespace ostrel::foundation
