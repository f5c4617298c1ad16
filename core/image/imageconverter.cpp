/*
 * Converts one picture file along one of four routes: a PDF page, a WebP file, an icon of several
 * squares, or the general writer. convert picks the route from the format's encoder and icon
 * sizes. Except for PDF, it opens the source, lets the route decode and write, and only then asks
 * the source whether its data was damaged. charge estimates the memory for the same choices, so a
 * change in what a route decodes must be matched there.
 */
#include "imageconverter.h"

#include "imageiokit.h"
#include "imageoutput.h"
#include "imagestopdf.h"
#include "picturecharge.h"
#include "vipskillswitch.h"
#include "vipsruntime.h"
#include "webpencoder.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "foundation/localpath.h"
#include "foundation/atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ostrel::image {

using actions::ActionError;

namespace {

// Needs format.iconSizes to be set. The largest side sets the size of the one picture that is
// decoded, and the squares are then made from that copy in memory.
void writeIcons(const ImageSource &source,
                const ImageFormat &format,
                const QUrl &output,
                const foundation::CancellationToken &cancellation)
{
    const QList<int> &sides = *format.iconSizes;
    const int largest = sides.isEmpty() ? 0 : *std::max_element(sides.begin(), sides.end());
    Image picture = ImageIOKit::image(source, 0, largest, sides.isEmpty());
    // Every square is made from the one reduced picture, reduced once: left
    // lazy, each square would decode and reduce the whole source again.
    try {
        const vips::VImage reduced = VipsRuntime::withThreadShare(picture.vips());
        // Must be alive while copy_memory runs, since that call does the decoding and reducing
        // that a cancellation has to stop.
        const VipsKillSwitch kill(cancellation, reduced);
        picture = Image(reduced.copy_memory());
    } catch (const vips::VError &) {
        VipsRuntime::fail(cancellation, ActionError::cannotRead(source.fileName()));
    }
    QList<ImageFrame> squares;
    for (int side : sides) {
        // A side that yields no square is left out, and the icon holds the others.
        if (auto square = ImageIOKit::squareIcon(picture, side)) {
            squares.append({ *square, ImageProperties() });
        }
    }
    ImageIOKit::write(squares, output, format.utType, {}, cancellation);
}

// Works in two ways: a stack of frames that needs no turning goes to the writer as one picture,
// anything else frame by frame. Both fill the same list for ImageIOKit::write, so quality, kept
// metadata and flattening have to be handled in each.
void writeWithImageIO(const ImageSource &source,
                      const ImageFormat &format,
                      const QUrl &output,
                      const ImageConverter::Settings &settings,
                      const foundation::CancellationToken &cancellation)
{
    const int count = format.supportsFrames ? source.count() : 1;
    const ImageProperties first = ImageIOKit::properties(source, 0);
    const quint32 orientation = first.orientation();
    const bool turned = first.hasOrientation() && orientation != 1;
    // Upright pictures stream from the file to the writer in little memory;
    // turning needs random access.
    const auto access = turned ? ImageSource::Access::random : ImageSource::Access::sequential;

    // Several frames come stacked in one picture; a single one upright.
    Image stack;
    if (count > 1) {
        stack = source.decodeAll(access);
    } else {
        stack = turned ? ImageIOKit::image(source, 0, 0, true) : source.decode(0, access);
    }
    // A single picture was already turned by ImageIOKit::image. A stack was not, and a quarter
    // turn of the whole would rotate the column: three 400 × 300 frames would become one picture
    // of 900 × 400.
    const bool needsTurning = turned && count > 1;
    const int frames = stack.frameCount();
    const bool fromGIF = source.format() == ImageSniffer::Format::gif;

    std::vector<int> delays;
    if (frames > 1 && fromGIF) {
        int *values = nullptr;
        int n = 0;
        // The type is asked first because reading a missing field would leave a message in
        // libvips' error buffer. The array still belongs to the image, so it is copied out.
        if (vips_image_get_typeof(stack.vips().get_image(), "delay") != 0
            && vips_image_get_array_int(stack.vips().get_image(), "delay", &values, &n) == 0) {
            delays.assign(values, values + n);
        }
    }

    QList<ImageFrame> written;
    const bool whole = frames > 1 && !needsTurning;
    if (whole) {
        // An animation goes to the writer whole, with its own delays, so the
        // work stays linear in its frames (ImageWriter::write).
        ImageProperties kept = ImageIOKit::keptMetadata(first, false);
        if (format.lossy) {
            kept.lossyCompressionQuality = settings.lossyQuality;
        }
        // The delay of one frame must not stand for the stack, which carries its own list.
        kept.frameDelayMilliseconds.reset();
        written.append({ format.supportsAlpha ? stack : ImageIOKit::flatten(stack, Qt::white), kept });
    }
    for (int index = 0; !whole && index < frames; ++index) {
        cancellation.throwIfCancelled();
        Image picture = frames > 1 ? stack.frame(index) : stack;
        if (needsTurning) {
            // autorot reads the orientation from the frame's own metadata, which Image::frame
            // leaves in place.
            picture = Image(picture.vips().autorot());
        }
        ImageProperties properties = first;
        // When the list is shorter than the stack, the remaining frames keep the delay found in
        // the first frame's properties.
        if (index < int(delays.size())) {
            properties.frameDelayMilliseconds = delays[size_t(index)];
        }
        if (!format.supportsAlpha) {
            picture = ImageIOKit::flatten(picture, Qt::white);
        }
        ImageProperties kept = ImageIOKit::keptMetadata(properties, false);
        if (format.lossy) {
            kept.lossyCompressionQuality = settings.lossyQuality;
        }
        // Set after keptMetadata, so the delay is there whatever that call kept, and only from GIF
        // to GIF.
        if (format.id == u"gif" && fromGIF && properties.frameDelayMilliseconds) {
            kept.frameDelayMilliseconds = properties.frameDelayMilliseconds;
        }
        written.append({ picture, kept });
    }
    DestinationProperties destination;
    if (format.id == u"gif" && fromGIF) {
        destination = source.fileProperties();
    }
    ImageIOKit::write(written, output, format.utType, destination, cancellation);
}

// PNG, GIF and BMP hold drawings and screenshots more often than photos.
bool losslessWebP(const QUrl &sourceURL)
{
    // Goes by the type FileKind gives the URL, not by the opened data. writeWebP and charge both
    // ask here, so the coding that is charged is the one that is used.
    const actions::ContentType type = actions::FileKind::contentType(sourceURL);
    return type.conformsTo(u"public.png") || type.conformsTo(u"com.compuserve.gif")
        || type.conformsTo(u"com.microsoft.bmp");
}

void writeWebP(const ImageSource &source,
               const QUrl &sourceURL,
               const QUrl &output,
               const ImageConverter::Settings &settings,
               const foundation::CancellationToken &cancellation)
{
    const Image picture = ImageIOKit::image(source, 0, 0, true);
    // The whole file is encoded in memory before the output is touched, so a failed encode writes
    // nothing.
    const QByteArray bytes = WebPEncoder::encode(picture, losslessWebP(sourceURL), settings.webpQuality, cancellation);
    foundation::writeFile(foundation::LocalPath::ofUrl(output), bytes);
}

} // namespace

void ImageConverter::convert(const QUrl &source,
                             const ImageFormat &format,
                             const QUrl &output,
                             const Settings &settings,
                             const foundation::CancellationToken &cancellation)
{
    // ImagesToPDF is given the URL, so this comes before the source is opened here; settings and
    // the token play no part in it.
    if (format.encoder == ImageFormat::Encoder::pdf) {
        ImagesToPDF::write({ source }, output);
        return;
    }
    const ImageSource opened = ImageIOKit::source(source);
    try {
        if (format.encoder == ImageFormat::Encoder::webp) {
            writeWebP(opened, source, output, settings, cancellation);
        } else if (format.iconSizes) {
            writeIcons(opened, format, output, cancellation);
        } else {
            writeWithImageIO(opened, format, output, settings, cancellation);
        }
        // The pixels were decoded as they were written.
        opened.throwIfDamaged();
    } catch (...) {
        // Errors from the writer and from the damage check both pass through here, so that a
        // failure caused by the source can be reported as one.
        std::rethrow_exception(ImageOutput::sourceAwareError(opened, std::current_exception()));
    }
}

qint64 ImageConverter::charge(const QUrl &source, const ImageFormat &format)
{
    const PictureCharge::Picture picture = PictureCharge::measure(foundation::LocalPath::ofUrl(source));
    if (picture.pixels() <= 0) {
        return 0;
    }
    switch (format.encoder) {
    case ImageFormat::Encoder::webp:
        return picture.decodedAndStrips()
            + PictureCharge::writing(format,
                                     picture.pixels(),
                                     losslessWebP(source) ? PictureCharge::Coding::lossless : PictureCharge::Coding::lossy);
    case ImageFormat::Encoder::pdf:
        return picture.decodedAndStrips() + PictureCharge::writing(format, picture.pixels());
    case ImageFormat::Encoder::imageIO:
        break;
    }
    // A GIF of 10 frames counts as 10 for a format that holds frames and as 1 for the others and
    // for icons. decodedAndStrips covers the first picture, so 10 frames add 9 more decoded ones,
    // and the writer is charged for 10 times the pixels.
    const qint64 frames = format.supportsFrames && !format.iconSizes ? picture.frames : 1;
    return picture.decodedAndStrips() + picture.decoded() * (frames - 1)
        + PictureCharge::writing(format, picture.pixels() * frames);
}

} // namespace ostrel::image
