#include "scratchfolder.h"

#include "localpath.h"

#include <QUuid>

#include <cerrno>
#include <cstdio> // renameat2
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::foundation {
namespace {

constexpr char kPrefix[] = ".ostrel-";
constexpr int kMaxNumber = 10000;

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

// ".ostrel-" and a UUID in the lower-case text form, nothing more.
bool isScratchFolderName(const QByteArray &name)
{
    constexpr qsizetype prefixSize = sizeof kPrefix - 1;
    if (name.size() != prefixSize + 36 || !name.startsWith(kPrefix)) {
        return false;
    }
    for (qsizetype i = 0; i < 36; ++i) {
        const char c = name[prefixSize + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks the folder open at `fd` for its holder, when nobody else holds it and
// it is still the one called `name` in the folder `dirFd`: a folder found
// unheld and then taken away (or replaced) in between is not locked.
bool lockWhileNamed(int fd, int dirFd, const char *name)
{
    struct stat opened {};
    struct stat named {};
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
        && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named);
}

void removeTree(const QByteArray &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path.toStdString(), ignored);
}

[[noreturn]] void fail(int error, const QByteArray &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

} // namespace

ScratchFolder::ScratchFolder(const QString &parent)
    : m_parent(parent)
{
    // A few tries: a name may be taken, or a cleaner may take the new folder
    // for an abandoned one before it is locked (it then removes it).
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path
            = joined(parent, QString::fromLatin1(kPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces));
        const QByteArray bytes = LocalPath::bytes(path);
        if (::mkdir(bytes.constData(), 0755) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            fail(errno, bytes);
        }
        UniqueFd fd(::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.isValid()) {
            const int error = errno;
            ::rmdir(bytes.constData());
            fail(error, bytes);
        }
        if (lockWhileNamed(fd.get(), AT_FDCWD, bytes.constData())) {
            m_path = path;
            m_lock = std::move(fd);
            return;
        }
    }
    fail(EAGAIN, LocalPath::bytes(parent));
}

ScratchFolder::~ScratchFolder()
{
    if (!m_published) {
        // Still locked while it goes: no cleaner takes it at the same time.
        removeTree(LocalPath::bytes(m_path));
    }
}

QString ScratchFolder::publish(const QString &name)
{
    const QByteArray from = LocalPath::bytes(m_path);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = joined(m_parent, n == 1 ? name : name + u' ' + QString::number(n));
        const QByteArray to = LocalPath::bytes(candidate);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            m_published = true;
            m_path = candidate;
            return candidate;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            fail(errno, to);
        }
        // A file system that cannot rename without replacing: the name is
        // taken by a folder made for it, which the rename then replaces
        // while it is still empty.
        if (::mkdir(to.constData(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            fail(errno, to);
        }
        if (::rename(from.constData(), to.constData()) == 0) {
            m_published = true;
            m_path = candidate;
            return candidate;
        }
        const int error = errno;
        ::rmdir(to.constData());
        if (error != EEXIST && error != ENOTEMPTY) {
            fail(error, to);
        }
    }
    return {};
}

int removeAbandonedScratchFolders(const QString &folder)
{
    const QByteArray folderBytes = LocalPath::bytes(folder);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folderBytes.constData()), ::closedir);
    if (!dir) {
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if ((entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) || !isScratchFolderName(name)) {
            continue;
        }
        const UniqueFd fd(
            ::openat(::dirfd(dir.get()), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.isValid() && lockWhileNamed(fd.get(), ::dirfd(dir.get()), name.constData())) {
            removeTree(folderBytes + '/' + name);
            ++removed;
        }
    }
    return removed;
}

} // namespace ostrel::foundation
