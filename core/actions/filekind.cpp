/*
 * Sorts URLs into kinds by working out a content type and testing it against lists of identifiers.
 * classify() settles web links and folders itself and passes the rest through contentType() to
 * fromContentType(). The first test that matches wins, so the order of the tests decides the kind
 * of a type that conforms to several identifiers. A type that matches none ends as `other`.
 */
#include "filekind.h"

#include "rawvalue.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace ostrel::actions {

// These strings also form the title keys: pdf gives "kind.pdf".
QString FileKind::rawValue() const
{
    switch (m_value) {
    case image:
        return QStringLiteral("image");
    case pdf:
        return QStringLiteral("pdf");
    case document:
        return QStringLiteral("document");
    case audio:
        return QStringLiteral("audio");
    case video:
        return QStringLiteral("video");
    case archive:
        return QStringLiteral("archive");
    case folder:
        return QStringLiteral("folder");
    case link:
        return QStringLiteral("link");
    case other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<FileKind> FileKind::fromRaw(QStringView raw)
{
    return fromRawValue<FileKind>(raw);
}

QList<FileKind> FileKind::allCases()
{
    // Kept by hand beside the enum, so a new kind has to be added here as well as in rawValue().
    return { image, pdf, document, audio, video, archive, folder, link, other };
}

const QList<QString> &FileKind::documentIdentifiers()
{
    static const QList<QString> list {
        QStringLiteral("org.openxmlformats.wordprocessingml.document"),
        QStringLiteral("com.microsoft.word.doc"),
        QStringLiteral("org.oasis-open.opendocument.text"),
        QStringLiteral("com.apple.webarchive"),
    };
    return list;
}

// Zip, gzip and bzip2 are not in this list because fromContentType() tests them by name before it
// walks through it.
const QList<QString> &FileKind::archiveIdentifiers()
{
    static const QList<QString> list {
        QStringLiteral("public.tar-archive"),     QStringLiteral("org.7-zip.7-zip-archive"),
        QStringLiteral("public.cpio-archive"),    QStringLiteral("org.tukaani.xz-archive"),
        QStringLiteral("public.tar-gzip-archive"),
    };
    return list;
}

ContentType FileKind::contentType(const QUrl &url)
{
    // For a web address only the path part counts, so a query after the file name does not disturb
    // the extension.
    const QString path = url.isLocalFile() ? foundation::LocalPath::ofUrl(url) : url.path();
    if (url.isLocalFile() && foundation::LocalFiles::exists(path)) {
        const QFileInfo info(path); // for its name only: the path may hold bytes that are not UTF-8
        if (foundation::LocalFiles::isFolder(path)) {
            // A rich-text package is a folder on disk, so only its suffix tells it apart;
            // "Notes.RTFD" matches too.
            if (info.suffix().compare(u"rtfd", Qt::CaseInsensitive) == 0) {
                return ContentType::fromIdentifier(u"com.apple.rtfd");
            }
            return ContentType::folder();
        }
        static QMimeDatabase db;
        QFile file;
        foundation::LocalFiles::open(file, path, QIODevice::ReadOnly);
        // The name and the data are judged together, so the content can settle a name that matches
        // no type or several.
        const QMimeType type = db.mimeTypeForFileNameAndData(foundation::LocalPath::display(info.fileName()), &file);
        if (type.isValid()) {
            return ContentType(type);
        }
    }
    // Reached for remote URLs, missing files and types the database could not give; without a
    // folder to look at, the closing slash is the only sign of one.
    if (path.endsWith(u'/')) {
        return ContentType::folder();
    }
    // suffix() is what follows the last dot, so "backup.tar.gz" is looked up as "gz".
    return ContentType::fromExtension(QFileInfo(path).suffix().toLower());
}

QList<ContentType> FileKind::contentTypes(const QList<QUrl> &urls)
{
    QList<ContentType> types;
    types.reserve(urls.size());
    for (const QUrl &url : urls) {
        types.append(contentType(url));
    }
    return types;
}

bool FileKind::isDocument(const ContentType &type)
{
    if (type.conformsTo(u"public.plain-text") || type.conformsTo(u"public.rtf") || type.conformsTo(u"com.apple.rtfd")
        || type.conformsTo(u"public.html") || type.conformsTo(markdownIdentifier())) {
        return true;
    }
    const QString identifier = type.identifier();
    // An exact match needs no entry in the conformance table, so it is tried for the whole list
    // before the inherited types below, which are tested only for identifiers the table knows.
    for (const QString &candidate : documentIdentifiers()) {
        if (identifier == candidate) {
            return true;
        }
    }
    for (const QString &candidate : documentIdentifiers()) {
        if (ContentType::isKnownIdentifier(candidate) && type.conformsTo(candidate)) {
            return true;
        }
    }
    return false;
}

FileKind FileKind::fromContentType(const ContentType &type)
{
    if (type.conformsTo(u"com.adobe.pdf")) {
        return pdf;
    }
    if (type.conformsTo(u"public.image")) {
        return image;
    }
    if (type.conformsTo(u"public.audio")) {
        return audio;
    }
    if (type.conformsTo(u"public.movie") || type.conformsTo(u"public.video")) {
        return video;
    }
    // Archives come before documents, so a type that conforms to both is an archive.
    if (type.conformsTo(u"public.zip-archive") || type.conformsTo(u"org.gnu.gnu-zip-archive")
        || type.conformsTo(u"public.bzip2-archive")) {
        return archive;
    }
    for (const QString &identifier : archiveIdentifiers()) {
        if (ContentType::isKnownIdentifier(identifier) && type.conformsTo(identifier)) {
            return archive;
        }
    }
    if (isDocument(type)) {
        return document;
    }
    // A rich-text package has already returned as a document through isDocument(), so it does not
    // end up as a folder here.
    if (type.conformsTo(u"public.folder") || type.conformsTo(u"public.directory")) {
        return folder;
    }
    return other;
}

FileKind FileKind::classify(const QUrl &url)
{
    if (!url.isLocalFile()) {
        return link;
    }
    // Folders are settled before the general tests; the content type is asked only to pick out
    // rich-text packages. A missing path is no folder here and goes on to be classified by its
    // name.
    if (foundation::LocalFiles::isFolder(foundation::LocalPath::ofUrl(url))) {
        if (contentType(url).conformsTo(u"com.apple.rtfd")) {
            return document;
        }
        return folder;
    }
    return fromContentType(contentType(url));
}

} // namespace ostrel::actions
