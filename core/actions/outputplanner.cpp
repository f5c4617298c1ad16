#include "outputplanner.h"

#include "actionerror.h"

#include "foundation/atomicfile.h"
#include "foundation/cancellation.h"
#include "foundation/diskspace.h"
#include "foundation/localpath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::actions {
namespace {

using foundation::LocalPath;

constexpr int kMaxNumber = 10000;

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 || p.size() == 1 ? p : p.mid(slash + 1);
}

QString parentOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

// What the user is told about a failed write of `outputName` through
// `scratch`: the output's own name, never the scratch file's; a full disk or
// a refused folder as such, also when a library reported it as a failure of
// its own; reading errors and cancellation unchanged.
std::exception_ptr writeError(const std::exception_ptr &error,
                              const QString &scratch,
                              const QString &outputName,
                              const QString &folderName)
{
    const auto full = [&] { return foundation::DiskSpace::isNearlyFull(parentOf(scratch)); };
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
        if (e.payload() == lastComponent(scratch)) {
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

} // namespace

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
    const QString parent = parentOf(LocalPath::ofUrl(source));
    const QString parentName = lastComponent(parent);
    if (!parentName.startsWith(promisedFolderPrefix) && ::access(LocalPath::bytes(parent).constData(), W_OK) == 0) {
        return LocalPath::url(parent);
    }
    return m_fallbackFolder;
}

QUrl OutputPlanner::uniqueURL(const QUrl &folder, const QString &baseName, QString extension)
{
    if (extension.startsWith(u'.')) {
        extension.remove(0, 1);
    }
    const QString folderPath = LocalPath::ofUrl(folder);
    for (int n = 1; n <= kMaxNumber; ++n) {
        QString name = numbered(baseName, n);
        if (!extension.isEmpty()) {
            name += u'.' + extension;
        }
        const QString candidate = joined(folderPath, name);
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
            throw ActionError::cannotWriteFolder(lastComponent(folderPath));
        }
        throw ActionError::writeFailure(error, name, lastComponent(folderPath));
    }
    throw ActionError::cannotWriteFolder(lastComponent(folderPath));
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
        const QString fileName = lastComponent(LocalPath::ofUrl(source));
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
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = joined(parent, numbered(name, n));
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
            throw ActionError::cannotWriteFolder(lastComponent(parent));
        }
        throw ActionError::writeFailure(error, lastComponent(candidate), lastComponent(parent));
    }
    throw ActionError::cannotWriteFolder(lastComponent(parent));
}

void removeEmptyOutput(const QUrl &file)
{
    const QByteArray path = LocalPath::bytes(LocalPath::ofUrl(file));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
        ::unlink(path.constData());
    }
}

void writeOrRemoveOutput(const QUrl &output, const std::function<void(const QString &path)> &writer)
{
    const QString target = LocalPath::ofUrl(output);
    const QString scratch = foundation::scratchPathBeside(target);
    const QByteArray scratchName = LocalPath::bytes(scratch);
    const QByteArray targetName = LocalPath::bytes(target);
    const QString outputName = lastComponent(target);
    const QString folderName = lastComponent(parentOf(target));
    try {
        writer(scratch);
        struct stat info {};
        if (::lstat(scratchName.constData(), &info) != 0) {
            throw ActionError::cannotWrite(outputName);
        }
        if (::rename(scratchName.constData(), targetName.constData()) != 0) {
            throw ActionError::writeFailure(errno, outputName, folderName);
        }
    } catch (...) {
        // Judged before anything is removed: the partial file is part of
        // what filled the disk.
        const std::exception_ptr error = writeError(std::current_exception(), scratch, outputName, folderName);
        ::unlink(scratchName.constData());
        ::unlink(targetName.constData());
        std::rethrow_exception(error);
    }
}

} // namespace ostrel::actions
