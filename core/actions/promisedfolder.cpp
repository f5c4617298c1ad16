#include "promisedfolder.h"

#include "actionerror.h"
#include "outputplanner.h"

#include "foundation/privatefolders.h"

#include <QDir>
#include <QLocale>

namespace ostrel::actions {

QString timestampedPngName(const QString &baseName, const QDateTime &when)
{
    return baseName + u' ' + QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(".png");
}

QUrl writePromisedFile(const QString &parent, const QString &name, const std::function<void(const QString &path)> &writer)
{
    const QString folder = foundation::makePromisedFolder(parent);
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
