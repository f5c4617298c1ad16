#include "atomicfile.h"

#include "localfiles.h"
#include "localpath.h"
#include "uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::foundation {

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
    const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : target.left(slash));
    const QString fileName = target.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    QString name = QStringLiteral(".ostrel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!suffix.isEmpty()) {
        name += u'.' + suffix;
    }
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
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
        struct stat opened {};
        struct stat named {};
        if (::fstat(file.get(), &opened) == 0 && ::lstat(name.constData(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            return file;
        }
    }
    errno = EAGAIN;
    return UniqueFd();
}

WriteResult writeFileAtomically(const QString &path, const QByteArray &data)
{
    {
        QFile existing(path);
        if (existing.size() == data.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == data) {
            return WriteResult::unchanged;
        }
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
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
    ok = ok && ::fsync(file.get()) == 0;
    if (ok) {
        ok = ::rename(tempName.constData(), LocalPath::bytes(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(tempName.constData());
    }
    ok = (file.close() == 0) && ok;
    return ok ? WriteResult::written : WriteResult::failed;
}

namespace {

// Removes what `predicate` picks among the hidden entries of ours in
// `folder`, as removeAbandonedLeftovers() tells.
int removeAbandoned(const QString &folder, const std::function<bool(const QString &name)> &predicate)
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
        if (!entryName.startsWith(".ostrel-") || !predicate(LocalPath::fromBytes(entryName))) {
            continue;
        }
        UniqueFd held(::openat(dirFd, entryName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!held.isValid() || ::fstat(held.get(), &opened) != 0
            || !(S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Removed only while it is still the entry that was found unheld.
        struct stat named {};
        if (::fstatat(dirFd, entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev
            || named.st_ino != opened.st_ino) {
            continue;
        }
        if (S_ISDIR(opened.st_mode)) {
            LocalFiles::removeTree(folder + u'/' + LocalPath::fromBytes(entryName));
            removed += ::fstatat(dirFd, entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ? 1 : 0;
        } else if (::unlinkat(dirFd, entryName.constData(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

int removeAbandonedLeftovers(const QString &folder)
{
    return removeAbandoned(folder, [](const QString &) { return true; });
}

int removeAbandonedScratchFiles(const QString &path)
{
    const QString sample = scratchPathBeside(path);
    const qsizetype slash = sample.lastIndexOf(u'/');
    const QString sampleName = sample.mid(slash + 1);
    // ".ostrel-" + a UUID + the extension of `path`, if it has one.
    const qsizetype prefix = leftoverPrefix.size();
    const QString suffix = sampleName.mid(prefix + 36);
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return removeAbandoned(sample.left(slash), [&](const QString &name) {
        return name.endsWith(suffix) && name.size() == prefix + 36 + suffix.size()
            && uuid.match(QStringView(name).sliced(prefix, 36)).hasMatch();
    });
}

} // namespace ostrel::foundation
