#include "atomicfile.h"

#include "uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ostrel::foundation {

QString scratchPathBeside(const QString &target)
{
    const QFileInfo info(target);
    const QString suffix = info.suffix();
    QString name = QStringLiteral(".ostrel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!suffix.isEmpty()) {
        name += u'.' + suffix;
    }
    return info.dir().filePath(name);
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
    const QByteArray tempName = QFile::encodeName(temp);
    UniqueFd file(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid()) {
        return WriteResult::failed;
    }
    bool ok = writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()));
    ok = ok && ::fsync(file.get()) == 0;
    ok = (file.close() == 0) && ok;
    if (ok) {
        ok = ::rename(tempName.constData(), QFile::encodeName(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return WriteResult::failed;
    }
    return WriteResult::written;
}

} // namespace ostrel::foundation
