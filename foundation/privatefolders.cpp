/*
 * Chooses a parent for private temporary folders and, separately, makes a uniquely named folder in
 * a given parent.
 */
#include "privatefolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace ostrel::foundation {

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
        // mkdir sets the mode as it creates and fails on any existing name, even a symbolic link,
        // so success means a new folder.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
            return path;
        }
        // Only a taken name is worth another UUID; other errors would recur.
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

} // namespace ostrel::foundation
