#include "atomicfile.h"

#include "localpath.h"
#include "uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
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
    UniqueFd file(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid()) {
        return WriteResult::failed;
    }
    bool ok = writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()));
    ok = ok && ::fsync(file.get()) == 0;
    ok = (file.close() == 0) && ok;
    if (ok) {
        ok = ::rename(tempName.constData(), LocalPath::bytes(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return WriteResult::failed;
    }
    return WriteResult::written;
}

} // namespace ostrel::foundation
