#include "fileio.h"

#include "foundation/uniquefd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::files {
namespace {

[[noreturn]] void fail(int error, const QByteArray &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

void writeAll(int fd, const char *data, size_t size, const QByteArray &path)
{
    if (!foundation::writeAll(fd, data, size)) {
        fail(errno, path);
    }
}

} // namespace

void FileIO::writeBytes(const QString &path, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(path);
    foundation::UniqueFd file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        fail(errno, name);
    }
    writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()), name);
    if (file.close() != 0) {
        fail(errno, name);
    }
}

void FileIO::copyFile(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    const foundation::UniqueFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        fail(errno, from);
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        fail(errno, from);
    }
    if (S_ISDIR(info.st_mode)) {
        fail(EISDIR, from);
    }
    foundation::UniqueFd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        fail(errno, to);
    }
    bool kernelCopy = true;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
            if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                fail(errno, to);
            }
        } else {
            char buffer[1 << 16];
            n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                fail(errno, from);
            }
            writeAll(out.get(), buffer, static_cast<size_t>(n), to);
        }
        if (n == 0) {
            break;
        }
    }
    ::fchmod(out.get(), info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    ::futimens(out.get(), times);
    if (out.close() != 0) {
        fail(errno, to);
    }
}

} // namespace ostrel::files
