#include "scratchfile.h"

#include "actions/actionerror.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QUuid>

#include <limits>

namespace ostrel::imagetools {

ScratchFile::ScratchFile(const QUrl &output, const QString &extension)
{
    const QString target = foundation::LocalPath::ofUrl(output);
    QString name = QStringLiteral(".ostrel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!extension.isEmpty()) {
        name += u'.' + extension;
    }
    m_path = target.left(target.lastIndexOf(u'/') + 1) + name;
}

ScratchFile::~ScratchFile()
{
    foundation::LocalFiles::remove(m_path);
}

qint64 ScratchFile::size() const
{
    return fileSizeOrMax(m_path);
}

qint64 fileSizeOrMax(const QString &path)
{
    return foundation::LocalFiles::fileSize(path).value_or(std::numeric_limits<qint64>::max());
}

void settleOutput(ScratchFile &scratch, bool gained, const QString &input, const QUrl &output)
{
    const QString target = foundation::LocalPath::ofUrl(output);
    foundation::LocalFiles::remove(target);
    const bool done
        = gained ? foundation::LocalFiles::rename(scratch.path(), target) : foundation::LocalFiles::copy(input, target);
    if (!done) {
        throw actions::ActionError::cannotWrite(target.mid(target.lastIndexOf(u'/') + 1));
    }
}

} // namespace ostrel::imagetools
