#include "atomicfile.h"

#include "localfiles.h"
#include "localpath.h"
#include "uniquefd.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::foundation
{

namespace
{

constexpr QStringView kClaimPrefix = u".ostrel-claim-";
constexpr qsizetype kClaimDigits = 32;
constexpr qsizetype kUuidLength = 36;

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

// A UUID as QUuid writes it without braces: 8-4-4-4-12 lower-case digits.
bool isUuid(QStringView text)
{
    if (text.size() != kUuidLength) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isLowerHex(text[i])) {
            return false;
        }
    }
    return true;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A flush that the file system does not offer counts as done.
bool flushed(int result)
{
    return result == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// Whether an entry of mode `mode`, named `name`, is one of ours.
using Picks = std::function<bool(const QString &name, mode_t mode)>;

// Removes from `folder` the entries `picks` chooses that no one holds
// locked, as removeAbandonedLeftovers() tells.
int removeUnheld(const QString &folder, const Picks &picks)
{
    int removed = 0;
    const QByteArray folderName = LocalPath::bytes(folder);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folderName.constData()), ::closedir);
    if (!dir) {
        return 0;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray entryName(entry->d_name);
        const QString name = LocalPath::fromBytes(entryName);
        // A look at the name first; the kind is checked again on the entry
        // itself once it is open.
        const mode_t listed = entry->d_type == DT_REG ? S_IFREG : entry->d_type == DT_DIR ? S_IFDIR : 0;
        if (entry->d_type != DT_UNKNOWN && (listed == 0 || !picks(name, listed))) {
            continue;
        }
        UniqueFd held(::openat(dirFd, entryName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {
        };
        if (!held.isValid() || ::fstat(held.get(), &opened) != 0
            || !(S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) || !picks(name, opened.st_mode & S_IFMT)
            || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Removed only while it is still the entry that was found unheld.
        struct stat named {
        };
        if (::fstatat(dirFd, entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev
            || named.st_ino != opened.st_ino) {
            continue;
        }
        if (S_ISDIR(opened.st_mode)) {
            LocalFiles::removeTree(LocalPath::joined(folder, name));
            removed += ::fstatat(dirFd, entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ? 1 : 0;
        } else if (::unlinkat(dirFd, entryName.constData(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

void writeFile(const QString &path, const QByteArray &data)
{
    const QByteArray name = LocalPath::bytes(path);
    UniqueFd file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.isValid() || !writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()))
        || file.close() != 0) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
}

QString scratchPathBeside(const QString &target)
{
    // Plain text work: the target's name may hold bytes that are not UTF-8
    // (LocalPath), which Qt's file classes would not keep.
    const qsizetype slash = target.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : LocalPath::folderOf(target);
    const QString fileName = target.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    QString name = leftoverPrefix + newUuid();
    if (!suffix.isEmpty()) {
        name += u'.' + suffix;
    }
    return LocalPath::joined(folder, name);
}

bool isScratchFileName(QStringView name)
{
    if (!name.startsWith(leftoverPrefix) || name.size() < leftoverPrefix.size() + kUuidLength
        || !isUuid(name.sliced(leftoverPrefix.size(), kUuidLength))) {
        return false;
    }
    const QStringView rest = name.sliced(leftoverPrefix.size() + kUuidLength);
    return rest.isEmpty() || (rest.size() > 1 && rest.startsWith(u'.'));
}

bool isClaimFolderName(QStringView name)
{
    if (name.size() != kClaimPrefix.size() + kClaimDigits || !name.startsWith(kClaimPrefix)) {
        return false;
    }
    const QStringView digits = name.sliced(kClaimPrefix.size());
    return std::all_of(digits.begin(), digits.end(), isLowerHex);
}

QString claimFolderName(const QByteArray &digest)
{
    return kClaimPrefix + QString::fromLatin1(digest.left(kClaimDigits / 2).toHex());
}

UniqueFd createHeldFile(const QString &path, int mode)
{
    const QByteArray name = LocalPath::bytes(path);
    for (int round = 0; round < 4; ++round) {
        UniqueFd file(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.isValid()) {
            return file;
        }
        int locked = -1;
        do {
            locked = ::flock(file.get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            return file; // a file system without locks: the file goes unheld
        }
        // Between the creation and the lock, a run clearing leftovers may
        // have taken the file for one and removed it.
        struct stat opened {
        };
        struct stat named {
        };
        if (::fstat(file.get(), &opened) == 0 && ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            return file;
        }
    }
    errno = EAGAIN;
    return UniqueFd();
}

void flushToDisk(const QString &path)
{
    const QByteArray name = LocalPath::bytes(path);
    const UniqueFd entry(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!entry.isValid() && errno == ELOOP) {
        return; // a link holds no data; its name is the folder's
    }
    struct stat info {
    };
    if (!entry.isValid() || ::fstat(entry.get(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
    // A folder's files are many (an unpacked archive): one flush of the
    // file system writes them all, where a flush each would wait for the
    // disk once per file.
    const int result = S_ISDIR(info.st_mode) ? ::syncfs(entry.get()) : ::fdatasync(entry.get());
    if (!flushed(result)) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
}

bool flushFolder(const QString &folder)
{
    const UniqueFd entry(::open(LocalPath::bytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return entry.isValid() && flushed(::fsync(entry.get()));
}

WriteResult writeFileAtomically(const QString &path, const QByteArray &data)
{
    {
        QFile existing(path);
        if (existing.size() == data.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == data) {
            return WriteResult::unchanged;
        }
    }
    const QString folder = LocalPath::folderOf(path);
    if (!QDir().mkpath(folder)) {
        return WriteResult::failed;
    }
    const QString temp = scratchPathBeside(path);
    const QByteArray tempName = LocalPath::bytes(temp);
    // Held until the file is renamed or removed: a file of this form that
    // nobody holds was left by a writer that died (removeAbandonedScratchFiles).
    UniqueFd file = createHeldFile(temp, 0600);
    if (!file.isValid()) {
        return WriteResult::failed;
    }
    bool ok = writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()));
    ok = ok && flushed(::fdatasync(file.get()));
    if (ok) {
        ok = ::rename(tempName.constData(), LocalPath::bytes(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(tempName.constData());
    }
    ok = (file.close() == 0) && ok;
    if (ok) {
        flushFolder(folder);
    }
    return ok ? WriteResult::written : WriteResult::failed;
}

int removeAbandonedLeftovers(const QString &folder)
{
    return removeUnheld(folder, [](const QString &name, mode_t mode) {
        return mode == S_IFDIR ? isClaimFolderName(name) : mode == S_IFREG && isScratchFileName(name);
    });
}

int removeAbandonedScratchFiles(const QString &path)
{
    const QString sample = scratchPathBeside(path);
    const QString suffix = LocalPath::fileName(sample).mid(leftoverPrefix.size() + kUuidLength);
    return removeUnheld(LocalPath::folderOf(sample), [&](const QString &name, mode_t mode) {
        return mode == S_IFREG && isScratchFileName(name)
            && name.size() == leftoverPrefix.size() + kUuidLength + suffix.size() && name.endsWith(suffix);
    });
}

ScratchFile::ScratchFile(const QString &target)
    : m_path(scratchPathBeside(target))
    , m_held(createHeldFile(m_path, 0644))
{
    if (!m_held.isValid()) {
        throw std::system_error(errno, std::generic_category(), LocalPath::bytes(m_path).toStdString());
    }
}

ScratchFile::~ScratchFile()
{
    LocalFiles::remove(m_path);
}

QString ScratchFolder::standardRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/OstrelTools/scratch");
}

ScratchFolder::ScratchFolder(const QString &root)
{
    const QByteArray rootName = LocalPath::bytes(root);
    if (!QDir().mkpath(root)) {
        throw std::system_error(errno ? errno : EACCES, std::generic_category(), rootName.toStdString());
    }
    ::chmod(rootName.constData(), 0700);
    removeAbandoned(root);
    for (int round = 0; round < 4 && !m_held.isValid(); ++round) {
        const QString path = LocalPath::joined(root, newUuid());
        const QByteArray name = LocalPath::bytes(path);
        if (::mkdir(name.constData(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), name.toStdString());
        }
        UniqueFd held(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Taken for a leftover by a run that looked between the two steps:
        // that run removes it; another name is made.
        // A file system without locks leaves the folder unheld: only its
        // own object removes it then.
        if (held.isValid() && (::flock(held.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)) {
            struct stat opened {
            };
            struct stat named {
            };
            if (::fstat(held.get(), &opened) == 0 && ::lstat(name.constData(), &named) == 0
                && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
                m_path = path;
                m_held = std::move(held);
            }
        }
    }
    if (!m_held.isValid()) {
        throw std::system_error(EAGAIN, std::generic_category(), rootName.toStdString());
    }
}

ScratchFolder::~ScratchFolder()
{
    // Removed while still held, so no one ever finds it unheld.
    LocalFiles::removeTree(m_path);
}

QString ScratchFolder::filePath(const QString &name) const
{
    return LocalPath::joined(m_path, name);
}

int ScratchFolder::removeAbandoned(const QString &root)
{
    return removeUnheld(root, [](const QString &name, mode_t mode) { return mode == S_IFDIR && isUuid(name); });
}

} // namespace ostrel::foundation
