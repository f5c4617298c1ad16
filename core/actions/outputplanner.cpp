#include "outputplanner.h"

#include "actionerror.h"
#include "foundation/atomicfile.h"
#include "foundation/cancellation.h"
#include "foundation/diskspace.h"
#include "foundation/localpath.h"
#include "foundation/privatefolders.h"
#include "outputclaim.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::actions
{
namespace
{

using foundation::LocalPath;

constexpr int kMaxNumber = 10000;

// What the user is told about a failed write of `outputName` through
// `scratch`: the output's own name, never the scratch file's; a full disk or
// a refused folder as such, also when a library reported it as a failure of
// its own; reading errors and cancellation unchanged.
std::exception_ptr writeError(
    const std::exception_ptr &error, const QString &scratch, const QString &outputName, const QString &folderName)
{
    const auto full = [&] { return foundation::DiskSpace::isNearlyFull(LocalPath::folderOf(scratch)); };
    try {
        std::rethrow_exception(error);
    } catch (const ActionError &e) {
        switch (e.errorCase()) {
        case ActionError::Case::cannotWrite:
        case ActionError::Case::encoderUnavailable:
        case ActionError::Case::failed:
            if (full()) {
                return std::make_exception_ptr(ActionError::diskFull(outputName));
            }
            break;
        default:
            break;
        }
        if (e.payload() == LocalPath::fileName(scratch)) {
            return std::make_exception_ptr(e.renamed(outputName));
        }
    } catch (const foundation::CancelledError &) {
    } catch (const std::system_error &e) {
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
            return std::make_exception_ptr(ActionError::writeFailure(e.code().value(), outputName, folderName));
        }
    } catch (const std::bad_alloc &) {
    } catch (...) {
        if (full()) {
            return std::make_exception_ptr(ActionError::diskFull(outputName));
        }
    }
    return error;
}

QString numbered(const QString &name, int n)
{
    return n == 1 ? name : name + u' ' + QString::number(n);
}

QString withExtension(const QString &name, const QString &extension)
{
    return extension.isEmpty() ? name : name + u'.' + extension;
}

QString withoutLeadingDot(QString extension)
{
    if (extension.startsWith(u'.')) {
        extension.remove(0, 1);
    }
    return extension;
}

// Claims the first free name of `base`, numbered from `first` on, in
// `folder`; `number` tells which. Throws ActionError.
detail::ReservedName claimFree(
    const QString &folder, const QString &base, const QString &extension, int first, int &number)
{
    for (int n = first; n <= kMaxNumber; ++n) {
        const QString name = withExtension(numbered(base, n), extension);
        try {
            if (std::optional<detail::ReservedName> claim = detail::ReservedName::take(folder, name)) {
                number = n;
                return std::move(*claim);
            }
        } catch (const std::system_error &e) {
            if (e.code().value() == ENOENT) {
                throw ActionError::cannotWriteFolder(LocalPath::fileName(folder));
            }
            throw ActionError::writeFailure(e.code().value(), name, LocalPath::fileName(folder));
        }
    }
    throw ActionError::cannotWriteFolder(LocalPath::fileName(folder));
}

// Moves `from` to `to` unless something is at `to`: 0, EEXIST, or the
// system's reason. On a file system that cannot rename without replacing, a
// file is linked and unlinked, anything else renamed after a look.
int placeWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        return error;
    }
    struct stat info {
    };
    if (::lstat(from.constData(), &info) != 0) {
        return errno;
    }
    if (S_ISREG(info.st_mode)) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return 0;
        }
        error = errno;
        if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) {
            return error;
        }
    }
    if (::lstat(to.constData(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Moves the finished `from` to the name `claim` holds, or, when another
// program took that name meanwhile (runs of ours never do), to the next free
// one. Returns where it went; the claims are the caller's to release. The
// data reaches the disk before the name appears, and the name after: a
// power cut never leaves an empty or partial file under a final name, and
// an output that was reported lasts.
QString place(
    const QString &from, const detail::ReservedName &claim, const QString &base, const QString &extension, int number)
{
    const QByteArray source = LocalPath::bytes(from);
    try {
        foundation::flushToDisk(from);
    } catch (const std::system_error &e) {
        throw ActionError::writeFailure(
            e.code().value(), LocalPath::fileName(claim.path()), LocalPath::fileName(claim.folder()));
    }
    std::optional<detail::ReservedName> later;
    QString target = claim.path();
    for (;;) {
        const int error = placeWithoutReplacing(source, LocalPath::bytes(target));
        if (error == 0) {
            foundation::flushFolder(claim.folder());
            return target;
        }
        if (error != EEXIST) {
            throw ActionError::writeFailure(error, LocalPath::fileName(target), LocalPath::fileName(claim.folder()));
        }
        later = claimFree(claim.folder(), base, extension, number + 1, number);
        target = later->path();
    }
}

// The claim for writing `path`: the planner's, or one made now for an output
// no planner reserved.
detail::PendingName pendingFor(const QString &path)
{
    if (std::optional<detail::PendingName> pending = detail::PendingNames::shared().take(path)) {
        return std::move(*pending);
    }
    const QString name = LocalPath::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    int number = 1;
    detail::ReservedName claim = claimFree(LocalPath::folderOf(path), base, extension, 1, number);
    return { std::move(claim), base, extension, number, {}, nullptr };
}

} // namespace

OutputPlanner::OutputPlanner()
    : m_record(std::make_shared<detail::OutputRecord>())
{
}

OutputPlanner::OutputPlanner(std::optional<QUrl> customFolder, QUrl fallbackFolder)
    : m_customFolder(std::move(customFolder))
    , m_fallbackFolder(std::move(fallbackFolder))
    , m_record(std::make_shared<detail::OutputRecord>())
{
}

QUrl OutputPlanner::standardFallbackFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) {
        return foundation::LocalPath::url(downloads);
    }
    return foundation::LocalPath::url(QDir::tempPath());
}

QUrl OutputPlanner::folder(const QUrl &source) const
{
    if (m_customFolder) {
        return *m_customFolder;
    }
    const QString parent = LocalPath::folderOf(LocalPath::ofUrl(source));
    const QString parentName = LocalPath::fileName(parent);
    if (!parentName.startsWith(foundation::promisedFolderPrefix)
        && ::access(LocalPath::bytes(parent).constData(), W_OK) == 0) {
        return LocalPath::url(parent);
    }
    return m_fallbackFolder;
}

QUrl OutputPlanner::uniqueURL(const QUrl &folder, const QString &baseName, QString extension) const
{
    extension = withoutLeadingDot(extension);
    const QString folderPath = LocalPath::ofUrl(folder);
    if (m_record->firstVisit(folderPath)) {
        foundation::removeAbandonedLeftovers(folderPath);
    }
    int number = 1;
    detail::ReservedName claim = claimFree(folderPath, baseName, extension, 1, number);
    const QString path = claim.path();
    m_record->claimed(path);
    detail::PendingNames::shared().add(
        path, { std::move(claim), baseName, extension, number, m_record, m_record.get() });
    return LocalPath::url(path);
}

QUrl OutputPlanner::createUniqueFile(const QUrl &folder, const QString &baseName, QString extension)
{
    extension = withoutLeadingDot(extension);
    const QString folderPath = LocalPath::ofUrl(folder);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString name = withExtension(numbered(baseName, n), extension);
        const QString candidate = LocalPath::joined(folderPath, name);
        const QByteArray encoded = LocalPath::bytes(candidate);
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::fchmod(fd, 0644);
            ::close(fd);
            return LocalPath::url(candidate);
        }
        const int error = errno;
        if (error == EEXIST) {
            continue;
        }
        if (error == ENOENT) {
            throw ActionError::cannotWriteFolder(LocalPath::fileName(folderPath));
        }
        throw ActionError::writeFailure(error, name, LocalPath::fileName(folderPath));
    }
    throw ActionError::cannotWriteFolder(LocalPath::fileName(folderPath));
}

QUrl OutputPlanner::outputURL(const QUrl &source,
    const std::optional<QString> &suffix,
    const QString &extension,
    const std::optional<QString> &baseName) const
{
    QString base;
    if (baseName) {
        base = *baseName;
    } else {
        // The name without its last extension: "photo.tar.gz" gives "photo.tar".
        const QString fileName = LocalPath::fileName(LocalPath::ofUrl(source));
        const qsizetype dot = fileName.lastIndexOf(u'.');
        base = dot > 0 ? fileName.left(dot) : fileName;
    }
    if (suffix) {
        base += u'-' + *suffix;
    }
    return uniqueURL(folder(source), base, extension);
}

QUrl OutputPlanner::makeFolder(const QUrl &source, const QString &name) const
{
    const QString parent = LocalPath::ofUrl(folder(source));
    if (m_record->firstVisit(parent)) {
        foundation::removeAbandonedLeftovers(parent);
    }
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = LocalPath::joined(parent, numbered(name, n));
        if (::mkdir(LocalPath::bytes(candidate).constData(), 0755) == 0) {
            return LocalPath::url(candidate);
        }
        const int error = errno;
        if (error == EEXIST) {
            continue;
        }
        // Said in the user's terms: the folder that refused, or the one that
        // could not be made.
        if (error == ENOENT) {
            throw ActionError::cannotWriteFolder(LocalPath::fileName(parent));
        }
        throw ActionError::writeFailure(error, LocalPath::fileName(candidate), LocalPath::fileName(parent));
    }
    throw ActionError::cannotWriteFolder(LocalPath::fileName(parent));
}

void removeEmptyOutput(const QUrl &file)
{
    const QByteArray path = LocalPath::bytes(LocalPath::ofUrl(file));
    struct stat info {
    };
    if (::lstat(path.constData(), &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
        ::unlink(path.constData());
    }
}

QUrl OutputPlanner::writtenAs(const QUrl &reserved) const
{
    const std::optional<QString> written = m_record->writtenAs(LocalPath::ofUrl(reserved));
    return written ? LocalPath::url(*written) : reserved;
}

void OutputPlanner::discard(const QUrl &reserved) const
{
    const QString path = LocalPath::ofUrl(reserved);
    if (const std::optional<QString> written = m_record->writtenAs(path)) {
        ::unlink(LocalPath::bytes(*written).constData());
        return;
    }
    // Taken and dropped at once: the claim goes with it.
    detail::PendingNames::shared().takeOwned(path, m_record.get());
}

QList<QUrl> OutputPlanner::outputsOnDisk() const
{
    QList<QUrl> outputs;
    for (const QString &path : m_record->outputsOnDisk()) {
        outputs.append(LocalPath::url(path));
    }
    return outputs;
}

QUrl writeOrRemoveOutput(const QUrl &output, const std::function<void(const QString &path)> &writer)
{
    const QString target = LocalPath::ofUrl(output);
    detail::PendingName pending = pendingFor(target);
    const QString staging = pending.reserved.stagingPath();
    const QString outputName = LocalPath::fileName(target);
    const QString folderName = LocalPath::fileName(LocalPath::folderOf(target));
    try {
        writer(staging);
        struct stat info {
        };
        if (::lstat(LocalPath::bytes(staging).constData(), &info) != 0) {
            throw ActionError::cannotWrite(outputName);
        }
        const QString written = place(staging, pending.reserved, pending.base, pending.extension, pending.number);
        pending.reserved.release();
        if (const std::shared_ptr<detail::OutputRecord> record = pending.record.lock()) {
            record->written(target, written);
        }
        return LocalPath::url(written);
    } catch (...) {
        // Judged before anything is removed: the partial file is part of
        // what filled the disk.
        const std::exception_ptr error = writeError(std::current_exception(), staging, outputName, folderName);
        pending.reserved.release();
        std::rethrow_exception(error);
    }
}

QUrl writeOrRemoveFolder(const QUrl &output, const std::function<void(const QString &path)> &filler)
{
    return writeOrRemoveOutput(output, [&](const QString &path) {
        const QByteArray name = LocalPath::bytes(path);
        if (::mkdir(name.constData(), 0755) != 0) {
            throw std::system_error(errno, std::generic_category(), name.toStdString());
        }
        filler(path);
    });
}

QUrl placeUnique(const QString &path, const QUrl &folder, const QString &baseName, QString extension)
{
    extension = withoutLeadingDot(extension);
    const QString folderPath = LocalPath::ofUrl(folder);
    foundation::removeAbandonedLeftovers(folderPath);
    int number = 1;
    const detail::ReservedName claim = claimFree(folderPath, baseName, extension, 1, number);
    return LocalPath::url(place(path, claim, baseName, extension, number));
}

} // namespace ostrel::actions
