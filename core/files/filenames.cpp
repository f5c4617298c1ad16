/*
 * Splits file names at the last dot; baseName and extension share extensionDot, so they agree on
 * where the split falls.
 */
#include "filenames.h"

#include "foundation/localpath.h"

namespace ostrel::files
{
namespace
{

qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A leading or trailing dot does not count: "a.tar.gz" gives 5, while ".profile" and "report."
    // give -1.
    return dot > 0 && dot + 1 < fileName.size() ? dot : -1;
}

} // namespace

QString FileNames::baseName(const QString &fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

QString FileNames::extension(const QString &fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString FileNames::fileName(const QString &path)
{
    return foundation::LocalPath::fileName(path);
}

} // namespace ostrel::files
