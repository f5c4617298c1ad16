/*
 * Translates between type identifiers such as public.png, MIME types and file extensions, and
 * decides whether one type falls under another. The factories resolve their input to a QMimeType
 * through the table or the shared MIME database, and conformsTo() holds that type and its
 * ancestors against a table row. Input that cannot be resolved becomes application/octet-stream,
 * so a factory hands back a usable value in any case. The exception is com.apple.rtfd, which is
 * carried as a bare identifier with the folder flag set.
 */
#include "contenttype.h"

#include <QMimeDatabase>

#include <array>

namespace ostrel::actions {
namespace {

// How one identifier is recognised among MIME types. A type conforms when its
// own MIME name or one of its ancestors matches. `prefix` matches whole MIME
// families; `excludedPrefixes` keeps types out that the MIME database files
// under a family but the identifier does not cover (office files are zip
// containers to the MIME database, documents to us).
struct TypeRow {
    const char16_t *identifier;
    // Tried in order by fromIdentifier(), where the first name the database knows wins. Unused
    // slots are null, and readers skip them.
    std::array<const char16_t *, 3> mimes;
    const char16_t *prefix;
    std::array<const char16_t *, 4> excludedPrefixes;
};

// Row order matters to identifier(), which returns the first match among the rows without a
// prefix. image/heif stands under both public.heic and public.heif and so comes back as
// public.heic; inode/directory comes back as public.folder, not public.directory.
constexpr TypeRow kTypes[] = {
    { u"public.data", {}, nullptr, {} },
    { u"public.folder", { u"inode/directory" }, nullptr, {} },
    { u"public.directory", { u"inode/directory" }, nullptr, {} },
    { u"com.adobe.pdf", { u"application/pdf" }, nullptr, {} },
    { u"public.image", {}, u"image/", {} },
    { u"public.audio", {}, u"audio/", {} },
    { u"public.movie", {}, u"video/", {} },
    { u"public.video", {}, u"video/", {} },
    { u"public.zip-archive",
      { u"application/zip" },
      nullptr,
      { u"application/vnd.openxmlformats-officedocument.",
        u"application/vnd.oasis.opendocument.",
        u"application/epub+zip",
        u"application/vnd.ms-" } },
    { u"org.gnu.gnu-zip-archive", { u"application/gzip" }, nullptr, {} },
    { u"public.bzip2-archive", { u"application/x-bzip", u"application/x-bzip2" }, nullptr, {} },
    { u"public.tar-archive", { u"application/x-tar" }, nullptr, {} },
    { u"org.7-zip.7-zip-archive", { u"application/x-7z-compressed" }, nullptr, {} },
    { u"public.cpio-archive", { u"application/x-cpio" }, nullptr, {} },
    { u"org.tukaani.xz-archive", { u"application/x-xz" }, nullptr, {} },
    { u"public.tar-gzip-archive", { u"application/x-compressed-tar" }, nullptr, {} },
    { u"public.plain-text", { u"text/plain" }, nullptr, {} },
    { u"public.rtf", { u"text/rtf", u"application/rtf" }, nullptr, {} },
    { u"com.apple.rtfd", {}, nullptr, {} }, // a folder; see ContentType(QString)
    { u"public.html", { u"text/html", u"application/xhtml+xml" }, nullptr, {} },
    { u"net.daringfireball.markdown", { u"text/markdown", u"text/x-markdown" }, nullptr, {} },
    { u"org.openxmlformats.wordprocessingml.document",
      { u"application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
      nullptr,
      {} },
    { u"com.microsoft.word.doc", { u"application/msword" }, nullptr, {} },
    { u"org.oasis-open.opendocument.text", { u"application/vnd.oasis.opendocument.text" }, nullptr, {} },
    { u"com.apple.webarchive", { u"application/x-webarchive" }, nullptr, {} },
    // Concrete image, audio and video types the actions write.
    { u"public.png", { u"image/png" }, nullptr, {} },
    { u"public.jpeg", { u"image/jpeg" }, nullptr, {} },
    { u"public.heic", { u"image/heic", u"image/heif" }, nullptr, {} },
    { u"public.heif", { u"image/heif" }, nullptr, {} },
    { u"public.avif", { u"image/avif" }, nullptr, {} },
    { u"org.webmproject.webp", { u"image/webp" }, nullptr, {} },
    { u"public.tiff", { u"image/tiff" }, nullptr, {} },
    { u"com.compuserve.gif", { u"image/gif" }, nullptr, {} },
    { u"com.microsoft.ico", { u"image/vnd.microsoft.icon", u"image/x-icon" }, nullptr, {} },
    { u"com.apple.icns", { u"image/x-icns" }, nullptr, {} },
    { u"com.microsoft.bmp", { u"image/bmp", u"image/x-bmp" }, nullptr, {} },
    { u"public.jpeg-2000", { u"image/jp2", u"image/jpx" }, nullptr, {} },
    { u"public.svg-image", { u"image/svg+xml" }, nullptr, {} },
    { u"public.mpeg-4", { u"video/mp4" }, nullptr, {} },
    { u"com.apple.quicktime-movie", { u"video/quicktime" }, nullptr, {} },
    { u"com.apple.m4v-video", { u"video/x-m4v" }, nullptr, {} },
    { u"public.mpeg-4-audio", { u"audio/mp4", u"audio/x-m4a" }, nullptr, {} },
    { u"com.microsoft.waveform-audio", { u"audio/vnd.wave", u"audio/x-wav", u"audio/wav" }, nullptr, {} },
    { u"public.aiff-audio", { u"audio/x-aiff", u"audio/aiff" }, nullptr, {} },
    { u"org.xiph.flac", { u"audio/flac", u"audio/x-flac" }, nullptr, {} },
    { u"com.apple.coreaudio-format", { u"audio/x-caf" }, nullptr, {} },
    { u"public.mp3", { u"audio/mpeg" }, nullptr, {} },
};

// Matches exactly and by case. Null makes fromIdentifier() and conformsTo() read the text as a
// MIME name instead.
const TypeRow *rowFor(QStringView identifier)
{
    for (const TypeRow &row : kTypes) {
        if (identifier == QStringView(row.identifier)) {
            return &row;
        }
    }
    return nullptr;
}

bool mimeMatches(const TypeRow &row, const QString &name)
{
    if (row.prefix && name.startsWith(QStringView(row.prefix))) {
        return true;
    }
    for (const char16_t *mime : row.mimes) {
        if (mime && name == QStringView(mime)) {
            return true;
        }
    }
    return false;
}

bool excluded(const TypeRow &row, const QString &name)
{
    for (const char16_t *prefix : row.excludedPrefixes) {
        if (prefix && name.startsWith(QStringView(prefix))) {
            return true;
        }
    }
    return false;
}

// Built on first use, so a ContentType made during static initialisation finds it ready.
QMimeDatabase &database()
{
    // QMimeDatabase is safe to use from several threads.
    static QMimeDatabase db;
    return db;
}

} // namespace

ContentType::ContentType()
    : m_mime(database().mimeTypeForName(QStringLiteral("application/octet-stream")))
{
}

ContentType::ContentType(const QMimeType &mime)
    : m_mime(mime)
    , m_folder(mime.name() == u"inode/directory")
{
}

// Only for com.apple.rtfd: the other methods take a non-empty m_identifier as the mark of that
// type, and preferredFilenameExtension() answers "rtfd" for it without looking at the value.
ContentType::ContentType(QString identifier)
    : m_identifier(std::move(identifier))
    , m_folder(true)
{
}

ContentType ContentType::data()
{
    return ContentType();
}

ContentType ContentType::folder()
{
    return ContentType(database().mimeTypeForName(QStringLiteral("inode/directory")));
}

ContentType ContentType::fromIdentifier(QStringView identifier)
{
    // Has to come before the table, where this identifier's row has no MIME names and would yield
    // the generic type.
    if (identifier == u"com.apple.rtfd") {
        return ContentType(identifier.toString());
    }
    if (const TypeRow *row = rowFor(identifier)) {
        for (const char16_t *mime : row->mimes) {
            if (!mime) {
                continue;
            }
            const QMimeType type = database().mimeTypeForName(QString::fromUtf16(mime));
            if (type.isValid()) {
                return ContentType(type);
            }
        }
        // Also the answer for group identifiers such as public.image, whose rows name no concrete
        // type; those serve conformsTo().
        return ContentType();
    }
    // An identifier outside the table is tried as a MIME name, so text/css works as it stands.
    const QMimeType type = database().mimeTypeForName(identifier.toString());
    return type.isValid() ? ContentType(type) : ContentType();
}

ContentType ContentType::fromExtension(QStringView extension)
{
    if (extension.isEmpty()) {
        return ContentType();
    }
    if (extension.compare(u"rtfd", Qt::CaseInsensitive) == 0) {
        return ContentType::fromIdentifier(u"com.apple.rtfd");
    }
    // Matches the made-up name only, so no such file needs to exist. PNG is looked up as x.png,
    // and tar.gz as x.tar.gz, which lets a compound suffix match.
    const QMimeType type = database().mimeTypeForFile(QStringLiteral("x.") + extension.toString().toLower(),
                                                      QMimeDatabase::MatchExtension);
    return type.isValid() ? ContentType(type) : ContentType();
}

QString ContentType::mimeName() const
{
    return m_mime.isValid() ? m_mime.name() : QStringLiteral("application/octet-stream");
}

QString ContentType::identifier() const
{
    if (!m_identifier.isEmpty()) {
        return m_identifier;
    }
    const QString name = mimeName();
    // Rows with a prefix are skipped, since they would reduce a type to its group: audio/ogg would
    // turn into public.audio. With no row of its own it is returned as audio/ogg, a form
    // fromIdentifier() takes back.
    for (const TypeRow &row : kTypes) {
        if (!row.prefix && mimeMatches(row, name)) {
            return QString::fromUtf16(row.identifier);
        }
    }
    return name;
}

QString ContentType::preferredFilenameExtension() const
{
    if (!m_identifier.isEmpty()) {
        return QStringLiteral("rtfd");
    }
    return m_mime.isValid() ? m_mime.preferredSuffix() : QString();
}

bool ContentType::isKnownIdentifier(QStringView identifier)
{
    // The rtfd identifier counts through its otherwise empty row; a MIME name does not count,
    // though fromIdentifier() accepts one.
    return rowFor(identifier) != nullptr;
}

bool ContentType::conformsTo(QStringView identifier) const
{
    // An rtfd conforms to its own identifier and nothing else, not even to public.folder.
    if (!m_identifier.isEmpty()) {
        return identifier == m_identifier;
    }
    const QString name = mimeName();
    // Answered ahead of the table, because the public.data row is empty and would match nothing.
    if (identifier == u"public.data") {
        return !m_folder;
    }
    const TypeRow *row = rowFor(identifier);
    if (!row) {
        // A MIME name: the type itself or an ancestor.
        return name == identifier || m_mime.inherits(identifier.toString());
    }
    // Must precede the matching. A word-processing type under
    // application/vnd.openxmlformats-officedocument. would otherwise reach public.zip-archive
    // through an application/zip ancestor. Only the type's own name is tested, not its ancestors'
    // names.
    if (excluded(*row, name)) {
        return false;
    }
    if (mimeMatches(*row, name)) {
        return true;
    }
    if (!m_mime.isValid()) {
        return false;
    }
    // Covers indirect parents too. text/markdown fails public.plain-text by its own name but
    // conforms once the database lists text/plain among its ancestors; image/png needs no such
    // walk for public.image, as the prefix has already matched.
    const QStringList ancestors = m_mime.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (mimeMatches(*row, ancestor)) {
            return true;
        }
    }
    return false;
}

} // namespace ostrel::actions
