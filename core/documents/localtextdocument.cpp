/*
 * Decides which resources a styled text may load and copies such texts without loosening that
 * rule. A resource request passes through loadResource, which hands data: addresses to Qt and
 * sends other names through localFile; an empty path from there means refusal. The copy takes over
 * the folder of its original, so later requests on it are judged alike.
 */
#include "localtextdocument.h"

#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <memory>

namespace ostrel::documents {
namespace {

using foundation::LocalPath;

// The path with every link resolved, or nothing when it does not exist.
QString realPath(const QString &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(LocalPath::bytes(path).constData(), resolved)) {
        return {};
    }
    return LocalPath::fromBytes(QByteArray(resolved));
}

} // namespace

LocalTextDocument::LocalTextDocument(QString folder, QObject *parent)
    : QTextDocument(parent)
    , m_folder(std::move(folder))
{
}

QString LocalTextDocument::localFile(const QUrl &name) const
{
    // No base address is ever set, so `name` is the address as written.
    if (m_folder.isEmpty() || !name.scheme().isEmpty() || !name.host().isEmpty() || name.hasQuery()) {
        return {};
    }
    // Decoding comes before the test for a leading slash, so "%2Fetc/x" is refused like "/etc/x",
    // while "my%20photo.png" becomes "my photo.png".
    const QString written = LocalPath::fromBytes(QByteArray::fromPercentEncoding(name.path(QUrl::FullyEncoded).toLatin1()));
    if (written.isEmpty() || written.startsWith(u'/')) {
        return {};
    }
    const QString root = realPath(m_folder);
    const QString file = realPath(m_folder + u'/' + written);
    // Both sides are resolved first, so the comparison sees through ".." and links. The added
    // slash keeps neighbours apart: with root "/a/doc", "/a/doc/x.png" passes and "/a/docs/x.png"
    // does not.
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root.endsWith(u'/') ? root : root + u'/')) {
        return {};
    }
    return file;
}

std::unique_ptr<LocalTextDocument> LocalTextDocument::copyOf(const QTextDocument &text)
{
    const auto *local = qobject_cast<const LocalTextDocument *>(&text);
    // A text of another class has no known folder, so its copy may load data: addresses only.
    auto copy = std::make_unique<LocalTextDocument>(local ? local->m_folder : QString());
    // What QTextDocument::clone copies, into a document of this kind.
    copy->setDefaultFont(text.defaultFont());
    copy->setDefaultTextOption(text.defaultTextOption());
    copy->setDefaultStyleSheet(text.defaultStyleSheet());
    copy->setIndentWidth(text.indentWidth());
    copy->setDocumentMargin(text.documentMargin());
    copy->setPageSize(text.pageSize());
    copy->setMetaInformation(QTextDocument::DocumentTitle, text.metaInformation(QTextDocument::DocumentTitle));
    if (!text.isEmpty()) {
        QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(&text));
    } else {
        // An empty text has no content for a fragment to carry, so its block formats are copied by
        // cursor. The cast only satisfies the cursor's constructor; the source is read, not
        // changed.
        const QTextCursor from(const_cast<QTextDocument *>(&text));
        QTextCursor(copy.get()).setBlockFormat(from.blockFormat());
        QTextCursor(copy.get()).setBlockCharFormat(from.blockCharFormat());
    }
    copy->rootFrame()->setFrameFormat(text.rootFrame()->frameFormat());
    // Pictures already loaded come along.
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) {
                continue;
            }
            const QUrl name(format.toImageFormat().name());
            const QVariant picture = text.resource(QTextDocument::ImageResource, name);
            if (picture.isValid()) {
                copy->addResource(QTextDocument::ImageResource, name, picture);
            }
        }
    }
    return copy;
}

QVariant LocalTextDocument::loadResource(int type, const QUrl &name)
{
    if (name.scheme().compare(u"data", Qt::CaseInsensitive) == 0) {
        return QTextDocument::loadResource(type, name);
    }
    const QString path = localFile(name);
    QFile file;
    if (path.isEmpty() || !foundation::LocalFiles::open(file, path, QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    if (type == QTextDocument::StyleSheetResource) {
        // Qt takes a style sheet as text; other resources are returned as raw bytes.
        return QString::fromUtf8(data);
    }
    return data;
}

} // namespace ostrel::documents
