/*
 * Carries a picture from its source file to a finished output: load it upright with the metadata
 * worth keeping, transform it, pick a format, encode it. The encoding runs inside writeOrRemove,
 * so a failure at that stage leaves through the same path that deals with the partial file.
 * Because pixels are decoded lazily, a broken source may only show while the output is being
 * written. The loaded source is therefore kept alongside the picture, checked for damage after
 * encoding, and consulted again to decide whether an error should name the source instead of the
 * output.
 */
#include "imageoutput.h"

#include "imageiokit.h"
#include "imagetransformaction.h"
#include "webpencoder.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "actions/outputplanner.h"
#include "foundation/atomicfile.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>

namespace ostrel::image {

using actions::ActionError;

namespace {

QString fileNameOf(const QUrl &url)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; "/a/b.png" gives
    // "b.png".
    const QString path = foundation::LocalPath::ofUrl(url);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The action's transform of `picture`. A transform that cannot make its
// picture names its step in a word ("watermark"), which is no sentence to
// show: the output it was to become could not be saved.
Image transformedPicture(const ImageTransformAction &action,
                         const Image &picture,
                         const actions::ActionOptions &options,
                         const QUrl &output)
{
    try {
        return action.transform(picture, options);
    } catch (const ActionError &e) {
        // Only the failed case is reworded; other action errors keep their own case, and
        // exceptions of other types pass straight through.
        if (e.errorCase() == ActionError::Case::failed) {
            throw ActionError::cannotWrite(fileNameOf(output));
        }
        throw;
    }
}

} // namespace

QUrl ImageOutput::writeOrRemove(const QUrl &url, const std::function<void(const QUrl &target)> &body)
{
    // The body must write to the target it is handed, which is built from the path the planner
    // side supplies, and not to the url it may have captured.
    return actions::writeOrRemoveOutput(url, [&](const QString &path) { body(foundation::LocalPath::url(path)); });
}

ImageOutput::LoadedImage ImageOutput::load(const QUrl &url)
{
    return load(ImageIOKit::source(url));
}

ImageOutput::LoadedImage ImageOutput::load(const ImageSource &source, ImageSource::Access access)
{
    const ImageProperties properties = ImageIOKit::properties(source, 0);
    // A missing orientation and orientation 1 both mean the stored pixels are already upright, so
    // they take the plain decode, the only branch that uses `access`. With `full` true the size
    // argument 0 is ignored.
    const bool turned = properties.hasOrientation() && properties.orientation() != 1;
    Image picture = turned ? ImageIOKit::image(source, 0, 0, true) : source.decode(0, access);
    // Orientation is dropped from the kept metadata because the pixels are upright by now; keeping
    // it would make viewers turn the picture twice.
    return { picture, ImageIOKit::keptMetadata(properties, false), source };
}

ImageFormat ImageOutput::outputFormat(const QUrl &url, bool needsAlpha)
{
    const actions::ContentType type = actions::FileKind::contentType(url);
    for (const ImageFormat &format : ImageFormat::writable()) {
        // Icon containers and PDF are passed over even when the source is one, so an ICO source
        // ends at the fallback below: JPEG, or PNG when alpha is needed.
        if (format.iconSizes || format.encoder == ImageFormat::Encoder::pdf || !format.matches(type)) {
            continue;
        }
        // The first matching row decides. A JPEG source whose transform needs alpha becomes PNG,
        // because the JPEG row has none.
        return (!needsAlpha || format.supportsAlpha) ? format : ImageFormat::png();
    }
    if (needsAlpha || type.conformsTo(u"public.png")) {
        return ImageFormat::png();
    }
    return ImageFormat::jpeg();
}

void ImageOutput::encode(const Image &image,
                         const ImageFormat &format,
                         const QUrl &url,
                         const ImageProperties &properties,
                         std::optional<double> quality,
                         const foundation::CancellationToken &cancellation)
{
    switch (format.encoder) {
    case ImageFormat::Encoder::webp: {
        // An explicit quality forces lossy coding. The fraction is scaled to percent, so 0.8
        // becomes 80; without one the value is 85.
        const bool lossless = quality ? false : !format.lossy;
        const float value = quality ? float(*quality * 100.0) : 85.0f;
        const QByteArray bytes = WebPEncoder::encode(image, lossless, value, cancellation);
        foundation::writeFile(foundation::LocalPath::ofUrl(url), bytes);
        return;
    }
    case ImageFormat::Encoder::pdf:
        // PDF has no path through this function, so callers must choose another format before
        // getting here.
        throw ActionError::encoderUnavailable(QStringLiteral("PDF"));
    case ImageFormat::Encoder::imageIO:
        break;
    }

    // Formats without alpha get a white ground first, so transparent areas have a defined colour.
    const Image picture = format.supportsAlpha ? image : ImageIOKit::flatten(image, Qt::white);
    // A copy is changed, as the caller's properties are const. Orientation is forced to 1 whatever
    // they held, since the pixels are expected upright.
    ImageProperties written = properties;
    written.setOrientation(1);
    if (format.lossy) {
        written.lossyCompressionQuality = quality.value_or(0.9);
    }
    if (format.id == u"tiff") {
        written.tiffCompression = ImageProperties::TIFFCompression::lzw;
    }
    if (format.iconSizes) {
        QList<ImageFrame> squares;
        for (int side : *format.iconSizes) {
            // A size that cannot be made is left out and the others are still written. The squares
            // carry empty properties, so none of the source's metadata reaches an icon file.
            if (auto square = ImageIOKit::squareIcon(picture, side)) {
                squares.append({ *square, ImageProperties() });
            }
        }
        ImageIOKit::write(squares, url, format.utType, {}, cancellation);
        return;
    }
    ImageIOKit::write({ { picture, written } }, url, format.utType, {}, cancellation);
}

namespace {

// Whether `error` is one a failing decode shows as: the writer's.
bool mayBeTheSources(std::exception_ptr error)
{
    // Rethrowing is the way to look at the type behind an exception_ptr. Anything but these two
    // cases, a cancellation included, is not blamed on the source.
    try {
        std::rethrow_exception(error);
    } catch (const ActionError &e) {
        return e.errorCase() == ActionError::Case::encoderUnavailable || e.errorCase() == ActionError::Case::cannotWrite;
    } catch (...) {
        return false;
    }
}

} // namespace

std::exception_ptr ImageOutput::sourceAwareError(const QUrl &source, std::exception_ptr error)
{
    if (!mayBeTheSources(error)) {
        return error;
    }
    try {
        // The source is opened again to test it; if even opening fails, that alone shows the
        // source to be unreadable and the original error is replaced.
        return sourceAwareError(ImageIOKit::source(source), error);
    } catch (const ActionError &) {
        return std::make_exception_ptr(ActionError::cannotRead(fileNameOf(source)));
    }
}

std::exception_ptr ImageOutput::sourceAwareError(const ImageSource &source, std::exception_ptr error)
{
    // The cheap look at the error comes first, so the decode check runs only for errors a bad
    // source could have caused.
    if (mayBeTheSources(error) && !source.decodesCleanly(0)) {
        return std::make_exception_ptr(ActionError::cannotRead(source.fileName()));
    }
    return error;
}

void ImageOutput::transformFile(const QUrl &source,
                                const ImageTransformAction &action,
                                const actions::ActionOptions &options,
                                const actions::ActionContext &context,
                                QList<QUrl> &outputs)
{
    const LoadedImage loaded = load(source);
    // The transform runs before the try block, so its errors reach the caller unchanged and before
    // an output name is planned.
    const Image transformed = action.transform(loaded.image, options);
    const ImageFormat format = outputFormat(source, action.needsAlpha());
    const QString suffix = action.outputSuffix(options);
    const QUrl output = context.planner.outputURL(source, suffix, format.ext);
    try {
        // The URL is appended only once writeOrRemove has returned, so `outputs` gains nothing for
        // a file that failed.
        outputs.append(writeOrRemove(output, [&](const QUrl &target) {
            encode(transformed, format, target, loaded.properties, std::nullopt, context.cancellation);
            // This has to follow encode, which is what reads the pixels, and to stay inside the
            // body, so that damage found here counts as a failed write.
            loaded.source.throwIfDamaged();
        }));
    } catch (...) {
        std::rethrow_exception(sourceAwareError(loaded.source, std::current_exception()));
    }
}

void ImageOutput::writeTransformed(const QUrl &source,
                                   const ImageTransformAction &action,
                                   const actions::ActionOptions &options,
                                   const ImageFormat &format,
                                   const QUrl &output,
                                   const foundation::CancellationToken &cancellation)
{
    // Declared outside the try block so the handler can reuse the opened source. It stays empty
    // when opening itself failed, and the handler then works from the URL.
    std::optional<ImageSource> opened;
    try {
        writeOrRemove(output, [&](const QUrl &target) {
            opened = ImageIOKit::source(source);
            const LoadedImage loaded = load(*opened);
            const Image transformed = transformedPicture(action, loaded.image, options, output);
            // A last chance to stop between the transform and the encoding, before work on the
            // output file begins.
            cancellation.throwIfCancelled();
            encode(transformed, format, target, loaded.properties, std::nullopt, cancellation);
            opened->throwIfDamaged();
        });
    } catch (...) {
        std::rethrow_exception(opened ? sourceAwareError(*opened, std::current_exception())
                                      : sourceAwareError(source, std::current_exception()));
    }
}

void writePNGFile(const QUrl &url, const Image &image)
{
    ImageIOKit::write({ { image, ImageProperties() } }, url, QStringLiteral("public.png"), {});
}

} // namespace ostrel::image
