/*
 * Each operation converts its path with LocalPath::bytes() and passes the bytes to the system, so
 * names that are not valid text still reach their files. Failures come back as false or an empty
 * optional, except that removeTree() drops them and isEmptyFolder() answers true. LibraryFileName
 * serves libraries that insist on a text name, by lending them a descriptor's path.
 */
#include "localfiles.h"

#include "localpath.h"
#include "uniquefd.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::foundation {

bool LocalFiles::open(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    int flags = O_CLOEXEC;
    if (mode & QIODevice::WriteOnly) {
        flags |= (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
        // ReadWrite contains the WriteOnly bit, so it too creates the file and empties it unless
        // Append is given.
        flags |= O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : O_TRUNC);
    } else {
        flags |= O_RDONLY;
    }
    const int fd = ::open(LocalPath::bytes(path).constData(), flags, 0644);
    if (fd < 0) {
        return false;
    }
    // Truncation was already done by the system call. On success the QFile owns the descriptor; on
    // failure it is still ours to close.
    if (!file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        // Set after the close, which may itself change errno.
        errno = EIO;
        return false;
    }
    return true;
}

std::optional<qint64> LocalFiles::fileSize(const QString &path)
{
    struct stat info {};
    if (::stat(LocalPath::bytes(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<qint64>(info.st_size);
}

bool LocalFiles::isFolder(const QString &path)
{
    struct stat info {};
    return ::stat(LocalPath::bytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LocalFiles::exists(const QString &path)
{
    struct stat info {};
    return ::lstat(LocalPath::bytes(path).constData(), &info) == 0;
}

bool LocalFiles::remove(const QString &path)
{
    return ::unlink(LocalPath::bytes(path).constData()) == 0;
}

bool LocalFiles::rename(const QString &from, const QString &to)
{
    return ::rename(LocalPath::bytes(from).constData(), LocalPath::bytes(to).constData()) == 0;
}

bool LocalFiles::copy(const QString &source, const QString &target)
{
    const UniqueFd in(::open(LocalPath::bytes(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isValid()) {
        return false;
    }
    // Unlinking first replaces a link at the target instead of writing through it. The source is
    // already open, so its data stays readable even if both paths name the same file.
    const QByteArray to = LocalPath::bytes(target);
    ::unlink(to.constData());
    // O_EXCL refuses anything that reappears at the name. The umask can narrow the mode, 0644
    // under 077 becoming 0600, hence the fchmod afterwards.
    UniqueFd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    bool readFailed = false;
    if (!out.isValid() || !copyAll(in.get(), out.get(), readFailed)) {
        return false;
    }
    ::fchmod(out.get(), 0644);
    // Some file systems report a failed write only on close, so its result decides success.
    return out.close() == 0;
}

void LocalFiles::removeTree(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(LocalPath::bytes(path).toStdString(), ignored);
}

bool LocalFiles::isEmptyFolder(const QString &path)
{
    DIR *folder = ::opendir(LocalPath::bytes(path).constData());
    if (!folder) {
        return true;
    }
    bool empty = true;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    return empty;
}

LibraryFileName::LibraryFileName(const QString &path)
    : m_name(path)
{
    if (LocalPath::hasRawBytes(path)) {
        // If this fails, the name stays the path as given; descriptor 7 would give
        // "/proc/self/fd/7".
        m_fd = ::open(LocalPath::bytes(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0) {
            m_name = QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
        }
    }
}

LibraryFileName::~LibraryFileName()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace ostrel::foundation
