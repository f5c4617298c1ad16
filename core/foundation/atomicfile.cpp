/*
 * Writes files, either straight to their path or through a locked scratch file renamed over the
 * target, and clears scratch files whose writer is gone. writeFileAtomically() and
 * removeAbandonedScratchFiles() both rely on the name form of scratchPathBeside() and agree
 * through flock(): the writer keeps its lock until the rename or unlink is done, and the cleaner
 * deletes only what it can lock itself. A change to the name form must also be made in the
 * cleaner's matching.
 */
#include "atomicfile.h"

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
    // A bare name means the current folder; a slash at 0 means the root, where left(0) would be
    // empty.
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

WriteResult writeFileAtomically(const QString &path, const QByteArray &data)
{
    {
        QFile existing(path);
        // A missing file has size 0, so empty data passes the size test; open() then fails and the
        // file still gets created.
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
    UniqueFd file(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid()) {
        return WriteResult::failed;
    }
    // Held until the file is renamed or removed: a file of this form that
    // nobody holds was left by a writer that died (removeAbandonedScratchFiles).
    // The lock goes with the descriptor, so a killed writer holds nothing.
    bool ok = ::flock(file.get(), LOCK_EX) == 0;
    ok = ok && writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()));
    // Flushed before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    ok = ok && ::fsync(file.get()) == 0;
    if (ok) {
        ok = ::rename(tempName.constData(), LocalPath::bytes(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(tempName.constData());
    }
    // close() stands first so that it runs even when `ok` is false; until here the descriptor
    // keeps the lock.
    ok = (file.close() == 0) && ok;
    return ok ? WriteResult::written : WriteResult::failed;
}

int removeAbandonedScratchFiles(const QString &path)
{
    const QString sample = scratchPathBeside(path);
    const qsizetype slash = sample.lastIndexOf(u'/');
    const QString folder = sample.left(slash + 1);
    const QString sampleName = sample.mid(slash + 1);
    // ".ostrel-" + a UUID + the extension of `path`, if it has one.
    static const QString prefix = QStringLiteral(".ostrel-");
    // Skips the prefix and the UUID's 36 characters: for "/a/b.json" this leaves ".json".
    const QString suffix = sampleName.mid(prefix.size() + 36);
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

    int removed = 0;
    const QByteArray folderName = LocalPath::bytes(folder);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folderName.constData()), ::closedir);
    if (!dir) {
        return 0;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString name = LocalPath::fromBytes(QByteArray(entry->d_name));
        // With an empty suffix endsWith() holds for every name, so the size test is what keeps out
        // names with an extension; it also makes the 36-character slice valid.
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() != prefix.size() + 36 + suffix.size()
            || !uuid.match(QStringView(name).sliced(prefix.size(), 36)).hasMatch()) {
            continue;
        }
        const QByteArray entryName = QByteArray(entry->d_name);
        // O_NONBLOCK keeps the open from waiting on a FIFO that bears such a name.
        UniqueFd file(::openat(::dirfd(dir.get()), entryName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file.isValid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
            || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Removed only while it is still the file that was found unheld.
        struct stat named {};
        // A writer may rename its file between the open and the lock above; the name is then gone
        // or another file's, and nothing is unlinked.
        if (::fstatat(::dirfd(dir.get()), entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && ::unlinkat(::dirfd(dir.get()), entryName.constData(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace ostrel::foundation
