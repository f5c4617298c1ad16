#pragma once

#include "image.h"
#include "imageformat.h"
#include "imageproperties.h"
#include "imagesource.h"

#include "actions/actioncontext.h"
#include "actions/optionfield.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace ostrel::image {

class ImageTransformAction;

// The shared steps of writing a picture result: write-or-remove, loading a
// picture upright with the metadata worth keeping, choosing the format of a
// transformed picture, encoding in a table format, and one file of an image
// transform from source to named output. Used by the image actions and by
// every other action that writes pictures (PDF pages, video frames, the
// clipboard image). Synchronous; call from a job thread.
class ImageOutput final {
public:
    ImageOutput() = delete;

    struct LoadedImage {
        Image image;                // upright, first picture of the file
        ImageProperties properties; // ImageIOKit::keptMetadata, orientation 1
        // The opened file: after the work has read the picture, whether its
        // data was whole (ImageSource::throwIfDamaged).
        ImageSource source;
    };

    // Runs `body` to write the output reserved at `url`. The body is given
    // the URL to write to: a hidden file of the output's name, moved to its
    // name when the body returns (actions::writeOrRemoveOutput). Returns
    // where the output is. When the body throws, whatever it wrote and the
    // reservation are removed (a failure to remove is ignored) and its error
    // is passed on as actions::writeOrRemoveOutput tells it (naming the
    // output, a full disk as such), cancellation unchanged.
    static QUrl writeOrRemove(const QUrl &url, const std::function<void(const QUrl &target)> &body);

    // The first picture of a file, upright, with ImageIOKit::keptMetadata of
    // its properties (orientation 1). Throws ActionError::cannotRead naming
    // the file, also when it does not decode.
    static LoadedImage load(const QUrl &url);
    // The same from a file already opened. `access` is how the picture will
    // be read when it is stored upright: sequential when it is read once, top
    // to bottom (a re-encode), which streams it in little memory.
    static LoadedImage load(const ImageSource &source, ImageSource::Access access = ImageSource::Access::random);

    // The format a transformed picture of `url` is written in: its own when
    // this build writes it (icons and PDF excepted), PNG when alpha is needed
    // and the own format cannot keep it; without a writable own format, PNG
    // for PNG sources or when alpha is needed, JPEG otherwise.
    static ImageFormat outputFormat(const QUrl &url, bool needsAlpha);

    // Writes `image` at `url` in `format` with `properties` (orientation
    // set to 1). `quality` is a fraction 0 to 1; without it JPEG, HEIC, AVIF
    // and JPEG 2000 get 0.9 and WebP is encoded lossily at 85. Formats
    // without alpha are flattened onto white; TIFF is LZW-compressed; ICO and
    // ICNS hold one centred square per icon size (no metadata); WebP carries
    // no metadata. Throws ActionError::encoderUnavailable (PDF always: pages
    // are made by ImagesToPDF), the WebP errors, ActionError::cannotWrite
    // when the WebP bytes cannot be written, CancelledError.
    static void encode(const Image &image,
                       const ImageFormat &format,
                       const QUrl &url,
                       const ImageProperties &properties,
                       std::optional<double> quality,
                       const foundation::CancellationToken &cancellation = {});

    // One file of an image transform: load, transform, choose the format,
    // reserve "<name>-<suffix>.<ext>" through the context's planner, encode
    // (no output is left when that fails) and append the output to `outputs`.
    static void transformFile(const QUrl &source,
                              const ImageTransformAction &action,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context,
                              QList<QUrl> &outputs);

    // The work of one file once its output is reserved: load, transform and
    // encode in `format` into `output`, which is removed when anything
    // fails. Failures read as sentences: a source that does not decode is
    // ActionError::cannotRead naming it, a transform that could not make its
    // picture ActionError::cannotWrite naming the output. Runs on any thread.
    static void writeTransformed(const QUrl &source,
                                 const ImageTransformAction &action,
                                 const actions::ActionOptions &options,
                                 const ImageFormat &format,
                                 const QUrl &output,
                                 const foundation::CancellationToken &cancellation);

    // After writing from `source` failed with `error`: when it is
    // ActionError::encoderUnavailable or ActionError::cannotWrite (a failing
    // writer or drawing) and the source's first picture does not decode
    // cleanly, the truthful error, ActionError::cannotRead naming it;
    // `error` otherwise. (Pixels are decoded while they are written, so a
    // damaged file first shows as a failing writer.) The opened source
    // answers from what its decodes found where they read its data through.
    static std::exception_ptr sourceAwareError(const QUrl &source, std::exception_ptr error);
    static std::exception_ptr sourceAwareError(const ImageSource &source, std::exception_ptr error);
};

// Writes `image` as a single-frame PNG without metadata through
// ImageIOKit::write. Throws ActionError::encoderUnavailable("PNG"). Removes
// nothing itself: run it inside ImageOutput::writeOrRemove.
void writePNGFile(const QUrl &url, const Image &image);

} // namespace ostrel::image
