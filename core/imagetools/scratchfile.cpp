#include "scratchfile.h"

#include "actions/actionerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <limits>

namespace ostrel::imagetools {

ScratchFile::ScratchFile(const QUrl &output, const QString &extension)
{
    const QFileInfo info(output.toLocalFile());
    QString name = QStringLiteral(".ostrel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!extension.isEmpty()) {
        name += u'.' + extension;
    }
    m_path = info.dir().filePath(name);
}

ScratchFile::~ScratchFile()
{
    QFile::remove(m_path);
}

qint64 ScratchFile::size() const
{
    return fileSizeOrMax(m_path);
}

qint64 fileSizeOrMax(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : std::numeric_limits<qint64>::max();
}

void settleOutput(ScratchFile &scratch, bool gained, const QString &input, const QUrl &output)
{
    const QString target = output.toLocalFile();
    QFile::remove(target);
    const bool done = gained ? QFile::rename(scratch.path(), target) : QFile::copy(input, target);
    if (!done) {
        throw actions::ActionError::cannotWrite(QFileInfo(target).fileName());
    }
    if (!gained) {
        // A copy keeps the source's permissions; the output is a new file of
        // the user's.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

} // namespace ostrel::imagetools
