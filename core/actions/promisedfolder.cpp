#include "promisedfolder.h"

#include "actionerror.h"
#include "outputplanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace ostrel::actions {

QString privateTemporaryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    return cache;
}

QString makePromisedFolder(const QString &parent)
{
    if (parent.isEmpty()) {
        return {};
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = QDir(parent).filePath(promisedFolderPrefix.toString()
                                                   + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

QString timestampedPngName(const QString &baseName, const QDateTime &when)
{
    return baseName + u' ' + QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(".png");
}

QUrl writePromisedFile(const QString &parent, const QString &name, const std::function<void(const QString &path)> &writer)
{
    const QString folder = makePromisedFolder(parent);
    if (folder.isEmpty()) {
        throw ActionError::cannotWrite(name);
    }
    const QUrl file = QUrl::fromLocalFile(QDir(folder).filePath(name));
    try {
        return writeOrRemoveOutput(file, writer);
    } catch (...) {
        QDir().rmdir(folder);
        throw;
    }
}

} // namespace ostrel::actions
