#include "localtextdocument.h"

#include <QUrl>

namespace ostrel::documents {

bool LocalTextDocument::isLocal(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme.isEmpty() || scheme == u"file" || scheme == u"data";
}

QVariant LocalTextDocument::loadResource(int type, const QUrl &name)
{
    if (!isLocal(name)) {
        return {};
    }
    return QTextDocument::loadResource(type, name);
}

} // namespace ostrel::documents
