#include "imagereadsupport.h"

#include "vipsruntime.h"

#include "actions/filekind.h"

#include <QImageReader>

#include <vips/vips8>

namespace ostrel::image {

using actions::ContentType;

namespace {

bool hasOperation(const char *nickname)
{
    return vips_type_find("VipsOperation", nickname) != 0;
}

} // namespace

const QList<ContentType> &ImageReadSupport::readableTypes()
{
    static const QList<ContentType> types = [] {
        VipsRuntime::ensure();
        const QList<QByteArray> qtFormats = QImageReader::supportedImageFormats();
        struct Reader {
            const char16_t *identifier;
            bool available;
        };
        const Reader readers[] = {
            { u"public.jpeg", hasOperation("jpegload") },
            { u"public.png", hasOperation("pngload") },
            { u"public.heic", hasOperation("heifload") },
            { u"public.heif", hasOperation("heifload") },
            { u"public.avif", hasOperation("heifload") },
            { u"org.webmproject.webp", hasOperation("webpload") },
            { u"public.tiff", hasOperation("tiffload") },
            { u"com.compuserve.gif", hasOperation("gifload") },
            { u"com.microsoft.ico", qtFormats.contains("ico") },
            { u"com.apple.icns", hasOperation("pngload_buffer") },
            { u"com.microsoft.bmp", qtFormats.contains("bmp") },
            { u"public.jpeg-2000", hasOperation("jp2kload") },
        };
        QList<ContentType> list;
        for (const Reader &reader : readers) {
            if (reader.available) {
                list.append(ContentType::fromIdentifier(reader.identifier));
            }
        }
        return list;
    }();
    return types;
}

bool ImageReadSupport::canRead(const ContentType &type)
{
    if (type.conformsTo(u"com.adobe.pdf")) {
        return false;
    }
    for (const ContentType &readable : readableTypes()) {
        if (type.conformsTo(readable)) {
            return true;
        }
    }
    return false;
}

bool ImageReadSupport::canRead(const QUrl &url)
{
    return canRead(actions::FileKind::contentType(url));
}

} // namespace ostrel::image
