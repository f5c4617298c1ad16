/*
 * Defines the document formats as plain values and maps a file's content type to one of them. Each
 * factory function builds a new value, and the type lookup tries these values in a fixed order,
 * with plain text last. The check whether a file is already in a format runs the same lookup and
 * compares the result, so the two cannot disagree.
 */
#include "documentformat.h"

#include <QHashFunctions>

namespace ostrel::documents {

DocumentFormat::DocumentFormat(QString id, QString label, QString ext, QString utType)
    : m_id(std::move(id))
    , m_label(std::move(label))
    , m_ext(std::move(ext))
    , m_utType(std::move(utType))
{
}

DocumentFormat DocumentFormat::txt()
{
    return { QStringLiteral("txt"), QStringLiteral("TXT"), QStringLiteral("txt"), QStringLiteral("public.plain-text") };
}

DocumentFormat DocumentFormat::rtf()
{
    return { QStringLiteral("rtf"), QStringLiteral("RTF"), QStringLiteral("rtf"), QStringLiteral("public.rtf") };
}

DocumentFormat DocumentFormat::docx()
{
    return { QStringLiteral("docx"),
             QStringLiteral("Word"),
             QStringLiteral("docx"),
             QStringLiteral("org.openxmlformats.wordprocessingml.document") };
}

DocumentFormat DocumentFormat::doc()
{
    return { QStringLiteral("doc"), QStringLiteral("Word 97"), QStringLiteral("doc"), QStringLiteral("com.microsoft.word.doc") };
}

DocumentFormat DocumentFormat::odt()
{
    return { QStringLiteral("odt"),
             QStringLiteral("ODT"),
             QStringLiteral("odt"),
             QStringLiteral("org.oasis-open.opendocument.text") };
}

DocumentFormat DocumentFormat::html()
{
    return { QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("html"), QStringLiteral("public.html") };
}

DocumentFormat DocumentFormat::pdf()
{
    return { QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("com.adobe.pdf") };
}

DocumentFormat DocumentFormat::md()
{
    return { QStringLiteral("md"),
             QStringLiteral("Markdown"),
             QStringLiteral("md"),
             QStringLiteral("net.daringfireball.markdown") };
}

const QList<DocumentFormat> &DocumentFormat::all()
{
    // Built once on first use, so the returned reference stays valid for later calls.
    static const QList<DocumentFormat> formats { pdf(), docx(), txt(), rtf(), html(), odt(), doc() };
    return formats;
}

std::optional<QString> DocumentFormat::documentType() const
{
    static const QStringList written { QStringLiteral("rtf"),  QStringLiteral("docx"), QStringLiteral("doc"),
                                       QStringLiteral("odt"),  QStringLiteral("html"), QStringLiteral("txt") };
    if (written.contains(m_id)) {
        return m_id;
    }
    return std::nullopt;
}

std::optional<DocumentFormat> DocumentFormat::of(const actions::ContentType &type)
{
    const QString extension = type.preferredFilenameExtension();
    // Tested ahead of the loop, since a Markdown type that also conforms to plain text would come
    // out as txt there. The extension alone is enough: a type that prefers "markdown" gives md
    // even when it does not conform to the identifier.
    if (type.conformsTo(md().utType()) || extension == u"md" || extension == u"markdown") {
        return md();
    }
    for (const DocumentFormat &format : { pdf(), html(), rtf(), docx(), doc(), odt(), txt() }) {
        // A format whose identifier is not known is skipped, and the search goes on with the next
        // one.
        if (actions::ContentType::isKnownIdentifier(format.utType()) && type.conformsTo(format.utType())) {
            return format;
        }
    }
    return std::nullopt;
}

bool DocumentFormat::matches(const actions::ContentType &type) const
{
    const auto format = of(type);
    return format && *format == *this;
}

size_t qHash(const DocumentFormat &format, size_t seed) noexcept
{
    // Covers the same four fields as the defaulted operator==, so equal formats hash alike.
    return qHashMulti(seed, format.id(), format.label(), format.ext(), format.utType());
}

} // namespace ostrel::documents
