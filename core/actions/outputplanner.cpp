#include "outputplanner.h"

#include "actionerror.h"

#include "foundation/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::actions {
namespace {

constexpr int kMaxNumber = 10000;

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) {
        p.chop(1);
    }
    return QFileInfo(p).fileName();
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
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
        return QUrl::fromLocalFile(downloads);
    }
    return QUrl::fromLocalFile(QDir::tempPath());
}

QUrl OutputPlanner::folder(const QUrl &source) const
{
    if (m_customFolder) {
        return *m_customFolder;
    }
    const QFileInfo info(source.toLocalFile());
    const QString parent = info.absolutePath();
    const QString parentName = QFileInfo(parent).fileName();
    if (!parentName.startsWith(promisedFolderPrefix)
        && ::access(QFile::encodeName(parent).constData(), W_OK) == 0) {
        return QUrl::fromLocalFile(parent);
    }
    return m_fallbackFolder;
}

QUrl OutputPlanner::uniqueURL(const QUrl &folder, const QString &baseName, QString extension)
{
    if (extension.startsWith(u'.')) {
        extension.remove(0, 1);
    }
    const QString folderPath = folder.toLocalFile();
    for (int n = 1; n <= kMaxNumber; ++n) {
        QString name = numbered(baseName, n);
        if (!extension.isEmpty()) {
            name += u'.' + extension;
        }
        const QString candidate = joined(folderPath, name);
        const QByteArray encoded = QFile::encodeName(candidate);
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::fchmod(fd, 0644);
            ::close(fd);
            return QUrl::fromLocalFile(candidate);
        }
        const int error = errno;
        if (error == EEXIST) {
            continue;
        }
        if (error == EACCES || error == EROFS || error == EPERM || error == ENOENT) {
            throw ActionError::cannotWriteFolder(lastComponent(folderPath));
        }
        throw ActionError::cannotWrite(name);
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
        const QString fileName = QFileInfo(source.toLocalFile()).fileName();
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
    const QString parent = folder(source).toLocalFile();
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = joined(parent, numbered(name, n));
        if (::mkdir(QFile::encodeName(candidate).constData(), 0755) == 0) {
            return QUrl::fromLocalFile(candidate);
        }
        const int error = errno;
        if (error == EEXIST) {
            continue;
        }
        throw std::system_error(error, std::generic_category(), QFile::encodeName(candidate).toStdString());
    }
    throw ActionError::cannotWriteFolder(lastComponent(parent));
}

void removeEmptyOutput(const QUrl &file)
{
    const QByteArray path = QFile::encodeName(file.toLocalFile());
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
    const QString target = output.toLocalFile();
    const QString scratch = foundation::scratchPathBeside(target);
    const QByteArray scratchName = QFile::encodeName(scratch);
    const QByteArray targetName = QFile::encodeName(target);
    try {
        writer(scratch);
        struct stat info {};
        if (::lstat(scratchName.constData(), &info) != 0) {
            throw ActionError::cannotWrite(QFileInfo(target).fileName());
        }
        if (::rename(scratchName.constData(), targetName.constData()) != 0) {
            throw ActionError::cannotWrite(QFileInfo(target).fileName());
        }
    } catch (...) {
        ::unlink(scratchName.constData());
        ::unlink(targetName.constData());
        throw;
    }
}

} // namespace ostrel::actions
