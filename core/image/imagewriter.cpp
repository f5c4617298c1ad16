/*
 * Encodes prepared frames into one image file, picking the writer from a table keyed by type
 * identifier. A frame's colours are first fitted to what the format holds, then its metadata is
 * applied, and the picture goes to a libvips saver, the BMP writer or an icon container. Formats
 * that hold several pictures get their frames stacked into one tall image with a page height.
 * Before its first use a writer is probed, and the answer is kept for the life of the process.
 * Errors from libvips during a write are gathered in one place and reported against the file name.
 */
#include "imagewriter.h"

#include "bmpwriter.h"
#include "colourfit.h"
#include "iconcontainer.h"
#include "pngwriter.h"
#include "vipskillswitch.h"
#include "vipsruntime.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"
#include "foundation/atomicfile.h"

#include <QFile>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ostrel::image {

using actions::ActionError;
using vips::VImage;

namespace {

enum class Kind { jpeg, png, heic, avif, tiff, gif, jp2, bmp, ico, icns };

// One row of the writer table. The row's position also indexes the probe results in writerWorks,
// so code passes references to the table's own rows and not copies.
struct Writer {
    const char16_t *identifier;
    const char16_t *name; // the type's extension in upper case
    Kind kind;
    ColourFit::Capabilities capabilities;
    // Decides between stacking all frames and writing the first. It matters only for kinds that
    // reach a libvips saver, as the icon kinds branch off earlier in write.
    bool multiFrame;
};

// Capabilities: CMYK, grey, 16-bit samples, an embedded colour profile.
// libvips' GIF and JPEG 2000 savers write no profile; BMP, ICO and ICNS are
// written in sRGB by our own code.
constexpr Writer kWriters[] = {
    { u"public.jpeg", u"JPEG", Kind::jpeg, { true, true, false, true }, false },
    { u"public.png", u"PNG", Kind::png, { false, true, true, true }, false },
    { u"public.heic", u"HEIC", Kind::heic, { false, false, false, true }, false },
    { u"public.avif", u"AVIF", Kind::avif, { false, false, false, true }, false },
    { u"public.tiff", u"TIFF", Kind::tiff, { true, true, true, true }, true },
    { u"com.compuserve.gif", u"GIF", Kind::gif, { false, false, false, false }, true },
    { u"public.jpeg-2000", u"JP2", Kind::jp2, { false, true, true, false }, false },
    { u"com.microsoft.bmp", u"BMP", Kind::bmp, { false, false, false, false }, false },
    { u"com.microsoft.ico", u"ICO", Kind::ico, { false, false, false, false }, true },
    { u"com.apple.icns", u"ICNS", Kind::icns, { false, false, false, false }, true },
};

// Names of well-known types that have no writer, for error messages.
constexpr std::pair<const char16_t *, const char16_t *> kOtherNames[] = {
    { u"org.webmproject.webp", u"WEBP" },
    { u"com.adobe.pdf", u"PDF" },
    { u"public.heif", u"HEIF" },
    { u"public.svg-image", u"SVG" },
};

// Exact, case-sensitive match. The pointer leads into the static table, so it stays valid and
// nobody frees it; null means there is no writer for the type.
const Writer *writerFor(const QString &identifier)
{
    for (const Writer &writer : kWriters) {
        if (identifier == QStringView(writer.identifier)) {
            return &writer;
        }
    }
    return nullptr;
}

// Maps a quality of 0 to 1 onto the savers' percent scale, whose lowest step here is 1: 0.8 gives
// 80, 0 gives 1 and 1.7 is held at 100. The fallback is returned as it is, without clamping.
int qualityPercent(const std::optional<double> &quality, int fallback)
{
    if (!quality) {
        return fallback;
    }
    return std::clamp(int(std::lround(*quality * 100.0)), 1, 100);
}

// Without a quality in the frame's properties, libvips' own defaults apply.
vips::VOption *saveOptions(Kind kind, const ImageProperties &properties)
{
    // Stripping is off because the metadata to be written has already been put on the picture;
    // stripping would lose it. The options are allocated on the heap and belong to the caller
    // until a libvips call consumes them.
    auto *options = VImage::option()->set("strip", false);
    switch (kind) {
    case Kind::jpeg:
        options->set("Q", qualityPercent(properties.lossyCompressionQuality, 75));
        break;
    case Kind::heic:
    case Kind::avif:
        options->set("Q", qualityPercent(properties.lossyCompressionQuality, 50));
        options->set("compression", kind == Kind::heic ? VIPS_FOREIGN_HEIF_COMPRESSION_HEVC
                                                       : VIPS_FOREIGN_HEIF_COMPRESSION_AV1);
        // Matches the table, which lists no 16-bit samples for these two kinds.
        options->set("bitdepth", 8);
        break;
    case Kind::tiff:
        options->set("compression",
                     properties.tiffCompression == ImageProperties::TIFFCompression::lzw
                         ? VIPS_FOREIGN_TIFF_COMPRESSION_LZW
                         : VIPS_FOREIGN_TIFF_COMPRESSION_NONE);
        break;
    case Kind::jp2:
        options->set("Q", qualityPercent(properties.lossyCompressionQuality, 48));
        break;
    default:
        break;
    }
    return options;
}

// Takes ownership of the options. The libvips calls delete what they are given, so the branches
// that make no such call delete the options themselves.
void saveWithVips(Kind kind, const VImage &image, const QString &path, vips::VOption *options)
{
    const QByteArray name = foundation::LocalPath::bytes(path);
    switch (kind) {
    case Kind::jpeg:
        image.jpegsave(name.constData(), options);
        return;
    case Kind::png:
        delete options;
        PngWriter::save(image, path);
        return;
    case Kind::heic:
    case Kind::avif:
        image.heifsave(name.constData(), options);
        return;
    case Kind::tiff:
        image.tiffsave(name.constData(), options);
        return;
    case Kind::gif:
        image.gifsave(name.constData(), options);
        return;
    case Kind::jp2: {
        // In memory first: OpenJPEG retries a write the disk refused forever.
        VipsBlob *blob = image.jp2ksave_buffer(options);
        // The bytes are copied before the blob is released, because the blob owns the memory they
        // lie in.
        const QByteArray bytes(static_cast<const char *>(VIPS_AREA(blob)->data), qsizetype(VIPS_AREA(blob)->length));
        vips_area_unref(VIPS_AREA(blob));
        foundation::writeFile(path, bytes);
        return;
    }
    default:
        delete options;
        throw vips::VError("not a libvips format");
    }
}

// A frame ready for a libvips saver: pixels the format holds, the frame's
// metadata and nothing else.
VImage prepared(const ImageFrame &frame, const Writer &writer)
{
    // Takes the first picture even when the frame holds several. Colours are fitted before the
    // properties are applied, so the frame's metadata has the last word.
    return frame.properties.appliedTo(ColourFit::forFormat(frame.image.frame(0).vips(), writer.capabilities));
}

// The delays an animation decoded whole carries, one per frame.
std::vector<int> ownDelays(const Image &stack)
{
    int *values = nullptr;
    int count = 0;
    VipsImage *image = stack.vips().get_image();
    // The type is asked for first, so a picture without delays does not count as a libvips error.
    // Either way the result is an empty list, and the caller falls back to the frame's own delay.
    if (vips_image_get_typeof(image, "delay") == 0 || vips_image_get_array_int(image, "delay", &values, &count) != 0) {
        return {};
    }
    // The array belongs to the image, so it is copied here and must not be freed.
    return std::vector<int>(values, values + count);
}

// All frames as one picture, top to bottom. A frame that holds several (an
// animation decoded whole) passes through whole, with its own delays: cutting
// it into frames and joining them again costs time that grows with the
// square of their number.
VImage stacked(const QList<ImageFrame> &frames,
              const Writer &writer,
              const DestinationProperties &destination,
              const foundation::CancellationToken &cancellation)
{
    std::vector<VImage> pictures;
    std::vector<int> delays;
    bool anyDelay = false;
    // The first frame sets the size for the file: a single page height is stored for the whole
    // stack, so every later frame has to match it.
    const int frameWidth = frames.front().image.width();
    const int frameHeight = frames.front().image.height();
    for (const ImageFrame &frame : frames) {
        cancellation.throwIfCancelled();
        const int count = frame.image.frameCount();
        // An animation is converted as its full strip, a single picture through its first frame
        // only.
        VImage picture = count > 1 ? frame.properties.appliedTo(ColourFit::forFormat(frame.image.vips(), writer.capabilities))
                                   : prepared(frame, writer);
        if (frame.image.width() != frameWidth || frame.image.height() != frameHeight) {
            throw vips::VError("frames differ in size");
        }
        if (!pictures.empty()) {
            const VImage &first = pictures.front();
            // Joined pictures need the same bands, and the first one decides. If it has 4 and this
            // one 3, an opaque alpha of 255 is added; if it has 3 and this one 4, the alpha is
            // dropped.
            if (picture.bands() != first.bands()) {
                picture = first.bands() > picture.bands() ? picture.bandjoin_const({ 255 })
                                                          : picture.extract_band(0, VImage::option()->set("n", first.bands()));
            }
            if (picture.format() != first.format()) {
                picture = picture.cast(first.format());
            }
        }
        pictures.push_back(picture);
        const std::vector<int> own = count > 1 ? ownDelays(frame.image) : std::vector<int>();
        for (int index = 0; index < count; ++index) {
            const bool known = index < int(own.size()) || frame.properties.frameDelayMilliseconds.has_value();
            // One entry per picture, not per frame in the list. An animation with delays 40, 40
            // and 100 followed by a still with 80 gives 40, 40, 100, 80. A picture with no known
            // delay gets 0 to keep the positions aligned.
            delays.push_back(index < int(own.size()) ? own[size_t(index)] : frame.properties.frameDelayMilliseconds.value_or(0));
            anyDelay = anyDelay || known;
        }
    }
    // One picture across makes a single column, in list order. A lone strip needs no join.
    VImage all = pictures.size() == 1 ? pictures.front()
                                      : VImage::arrayjoin(pictures, VImage::option()->set("across", 1));
    // libvips images may be shared, so the metadata below is changed on a copy and not on the
    // caller's picture.
    all = all.copy();
    // Tells the saver where to cut: five frames of 100 rows are 500 rows high with a page height
    // of 100. The page count and timing carried over from a source may not fit the new stack, so
    // they are removed.
    all.set(VIPS_META_PAGE_HEIGHT, frameHeight);
    all.remove(VIPS_META_N_PAGES);
    all.remove("delay");
    all.remove("gif-delay");
    all.remove("loop");
    all.remove("gif-loop");
    // Timing goes back in for GIF alone; a TIFF stack stays without it. If no picture had a known
    // delay, none is set, rather than a list of zeros.
    if (writer.kind == Kind::gif) {
        if (anyDelay) {
            all.set("delay", delays);
        }
        if (destination.gifLoopCount) {
            all.set("loop", *destination.gifLoopCount);
        }
    }
    return all;
}

// Gives nothing as soon as one frame is not square, and write then reports the encoder as
// unavailable.
std::optional<QByteArray> iconFile(const QList<ImageFrame> &frames, Kind kind)
{
    QList<IconContainer::Entry> entries;
    for (const ImageFrame &frame : frames) {
        const VImage picture = ColourFit::toSRGB8(frame.image.frame(0).vips());
        if (picture.width() != picture.height()) {
            return std::nullopt;
        }
        void *buffer = nullptr;
        size_t length = 0;
        // Icons carry no metadata.
        VImage clean = ImageProperties().appliedTo(picture);
        // This is the C interface, which returns a status instead of throwing. The exception built
        // without a text takes its message from the libvips error buffer.
        if (vips_pngsave_buffer(clean.get_image(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
            throw vips::VError();
        }
        // Width alone names the size, as the picture is known to be square here. The bytes are
        // copied before the buffer is freed.
        entries.append({ picture.width(), QByteArray(static_cast<const char *>(buffer), qsizetype(length)) });
        g_free(buffer);
    }
    return kind == Kind::ico ? IconContainer::ico(entries) : IconContainer::icns(entries);
}

// Whether libvips can save HEIF and libheif has an encoder for `format`.
// Asked of libheif rather than tried: a trial starts the HEVC and AV1
// encoders (their thread pools and tables), which costs every process that
// builds the action list a good part of its start and its memory.
bool heifEncoderExists(heif_compression_format format)
{
    // Both are needed: libvips can be built without its HEIF saver, and libheif can be present
    // with no encoder for this format.
    return vips_type_find("VipsOperation", "heifsave_buffer") != 0 && heif_have_encoder_for_format(format) != 0;
}

// Tries a writer on a tiny picture, in memory.
bool tryWriter(const Writer &writer)
{
    if (writer.kind == Kind::heic) {
        return heifEncoderExists(heif_compression_HEVC);
    }
    if (writer.kind == Kind::avif) {
        return heifEncoderExists(heif_compression_AV1);
    }
    try {
        // Four bands tagged as sRGB, so the formats tried with this sample are also tested with an
        // alpha channel.
        VImage sample = VImage::black(16, 16, VImage::option()->set("bands", 4))
                            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                            .cast(VIPS_FORMAT_UCHAR);
        // JPEG has no alpha, so its trial uses the three colour bands only.
        VImage rgb = sample.extract_band(0, VImage::option()->set("n", 3));
        void *buffer = nullptr;
        size_t length = 0;
        int status = -1;
        switch (writer.kind) {
        case Kind::jpeg:
            status = vips_jpegsave_buffer(rgb.get_image(), &buffer, &length, nullptr);
            break;
        case Kind::png:
        case Kind::ico:
        case Kind::icns:
            status = vips_pngsave_buffer(sample.get_image(), &buffer, &length, nullptr);
            break;
        case Kind::heic:
        case Kind::avif:
            break; // answered above
        case Kind::tiff:
            status = vips_tiffsave_buffer(sample.get_image(), &buffer, &length, nullptr);
            break;
        case Kind::gif:
            status = vips_gifsave_buffer(sample.get_image(), &buffer, &length, nullptr);
            break;
        case Kind::jp2:
            status = vips_jp2ksave_buffer(sample.get_image(), &buffer, &length, nullptr);
            break;
        case Kind::bmp:
            // Written by our own code, which depends on no optional encoder, so there is nothing
            // to try.
            return true;
        }
        // Also right after a failure, since g_free accepts null.
        g_free(buffer);
        if (status != 0) {
            VipsRuntime::takeError();
        }
        return status == 0 && length > 0;
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return false;
    }
}


// Whether a writer works here, tried once per writer on first use, so a
// process that only writes PNG never starts the HEVC encoder.
bool writerWorks(const Writer &writer)
{
    constexpr size_t count = sizeof(kWriters) / sizeof(kWriters[0]);
    static std::once_flag once[count];
    static bool works[count];
    // The index comes from the row's address, so the argument must be an element of kWriters; a
    // copy of a row would give a meaningless index.
    const size_t index = size_t(&writer - kWriters);
    // Threads that ask at the same time wait for the one trial and then read its result. If the
    // call throws, the flag stays unset and the next caller tries again.
    std::call_once(once[index], [&] {
        VipsRuntime::ensure();
        works[index] = tryWriter(writer);
    });
    return works[index];
}

} // namespace

bool ImageWriter::canWrite(const QString &typeIdentifier)
{
    // The null check comes first because writerWorks needs a real row.
    const Writer *writer = writerFor(typeIdentifier);
    return writer && writerWorks(*writer);
}

QString ImageWriter::formatName(const QString &typeIdentifier)
{
    if (const Writer *writer = writerFor(typeIdentifier)) {
        return QString::fromUtf16(writer->name);
    }
    for (const auto &[identifier, name] : kOtherNames) {
        if (typeIdentifier == QStringView(identifier)) {
            return QString::fromUtf16(name);
        }
    }
    return typeIdentifier;
}

void ImageWriter::write(const QList<ImageFrame> &frames,
                        const QString &path,
                        const QString &typeIdentifier,
                        const DestinationProperties &destination,
                        const foundation::CancellationToken &cancellation)
{
    // Built up front because several checks below end in this same error.
    const ActionError unavailable = ActionError::encoderUnavailable(formatName(typeIdentifier));
    const Writer *writer = writerFor(typeIdentifier);
    // The probe comes last, so an unknown type or an empty list costs no trial encode.
    if (!writer || frames.isEmpty() || !writerWorks(*writer)) {
        throw unavailable;
    }
    // Checks the whole list, even for formats that write just the first frame: a null picture
    // anywhere fails the call before anything is written.
    for (const ImageFrame &frame : frames) {
        if (frame.image.isNull()) {
            throw unavailable;
        }
    }
    cancellation.throwIfCancelled();
    try {
        switch (writer->kind) {
        case Kind::bmp: {
            // The alpha is blended onto white, as this path writes plain colour without
            // transparency.
            const ImageFrame &frame = frames.front();
            VImage rgb = ColourFit::flatten(frame.image.frame(0).vips(), Qt::white);
            rgb = VipsRuntime::withThreadShare(frame.properties.appliedTo(rgb));
            VipsKillSwitch kill(cancellation, rgb);
            if (!BmpWriter::write(rgb, path)) {
                throw unavailable;
            }
            return;
        }
        case Kind::ico:
        case Kind::icns: {
            const auto bytes = iconFile(frames, writer->kind);
            if (!bytes) {
                throw unavailable;
            }
            foundation::writeFile(path, *bytes);
            return;
        }
        default:
            break;
        }
        // Wrapped once, after stacking or preparing, so the share covers the whole chain of
        // operations that the save will run.
        const VImage image = VipsRuntime::withThreadShare(writer->multiFrame
                                                              ? stacked(frames, *writer, destination, cancellation)
                                                              : prepared(frames.front(), *writer));
        // libvips computes pixels lazily, during the save, so the switch has to stay in scope
        // until the saver returns.
        VipsKillSwitch kill(cancellation, image);
        // Writer settings such as quality and compression come from the first frame and hold for
        // the whole file, even when several frames are stacked.
        saveWithVips(writer->kind, image, path, saveOptions(writer->kind, frames.front().properties));
    } catch (const vips::VError &) {
        // The writer works here (it was tried): what failed is this file,
        // its pixels (ImageOutput::sourceAwareError tells) or the disk
        // (actions::writeOrRemoveOutput tells).
        VipsRuntime::fail(cancellation, ActionError::cannotWrite(path.mid(path.lastIndexOf(u'/') + 1)));
    }
}

} // namespace ostrel::image
