#include "filenames.h"

namespace ostrel::files {
namespace {

qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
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
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

} // namespace ostrel::files
