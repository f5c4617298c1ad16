/*
 * Works out once which picture types this build can decode and answers whether a type or file is
 * among them. Each type is tied to the decoder that serves it, either a libvips operation or a Qt
 * image plugin, and is listed only when that decoder is usable. Both canRead forms end in the same
 * check against that list.
 */
#include "imagereadsupport.h"

#include "vipsruntime.h"

#include "actions/filekind.h"

#include <QImageReader>

#include <vips/vips8>

namespace ostrel::image {

using actions::ContentType;

namespace {

// Present in this build and not blocked (libvips blocks the decoders it
// does not trust with untrusted files; VipsRuntime asks it to).
bool hasOperation(const char *nickname)
{
    // Asking for the type first keeps an absent loader from raising a libvips error.
    if (vips_type_find("VipsOperation", nickname) == 0) {
        return false;
    }
    // The flags are read from an operation object, so one is created, never run, and released
    // again.
    VipsOperation *operation = vips_operation_new(nickname);
    if (!operation) {
        VipsRuntime::takeError();
        return false;
    }
    const bool blocked = (vips_operation_get_flags(operation) & VIPS_OPERATION_BLOCKED) != 0;
    g_object_unref(operation);
    return !blocked;
}

} // namespace

const QList<ContentType> &ImageReadSupport::readableTypes()
{
    static const QList<ContentType> types = [] {
        // libvips must be running before its operations can be looked up by name.
        VipsRuntime::ensure();
        const QList<QByteArray> qtFormats = QImageReader::supportedImageFormats();
        struct Reader {
            const char16_t *identifier;
            bool available;
        };
        // HEIC, HEIF and AVIF share one loader, so they come and go together. ICO and BMP depend
        // on Qt's plugins, and ICNS on decoding PNG data from memory.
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
    // PDF is refused before the list is consulted, so no conformance to a listed type can let it
    // in.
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
