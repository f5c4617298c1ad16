#pragma once

#include "imageframe.h"

#include "foundation/cancellation.h"

#include <QList>
#include <QString>

namespace ostrel::image {

// The picture writers, chosen by type identifier: libvips' savers for JPEG,
// PNG, HEIC, AVIF, TIFF, GIF and JPEG 2000, and writers of our own for BMP,
// ICO and ICNS (libvips has none; ImageMagick, which it could borrow, writes
// only one ICO size and no ICNS). ImageIOKit::write is the public way in.
class ImageWriter final {
public:
    ImageWriter() = delete;

    // Whether the writer of `typeIdentifier` works in this build: that writer
    // alone is tried, once per process, on a tiny picture.
    static bool canWrite(const QString &typeIdentifier);

    // Writes `frames` as one file of type `typeIdentifier` at `path`. Formats
    // of one picture write the first frame; TIFF and GIF write every frame
    // (all of one size); ICO and ICNS write each frame as one icon size
    // (square, PNG-compressed). Each frame's properties are written with it:
    // its metadata, exactly (nothing of the picture's own metadata that is
    // not among them survives), and its writer settings. A frame whose
    // picture holds several (an animation decoded whole) stands for all of
    // them, with the picture's own delays: handing an animation over whole
    // keeps the work linear in its frames.
    //
    // Throws ActionError::encoderUnavailable naming the type's extension in
    // upper case ("PNG"), or the identifier itself for an unknown type, when
    // the type cannot be written here; ActionError::cannotWrite naming the
    // file when writing it fails, std::system_error when the file system
    // refuses our own writers; CancelledError when `cancellation` stopped it.
    // What was written is left for the caller to remove.
    static void write(const QList<ImageFrame> &frames,
                      const QString &path,
                      const QString &typeIdentifier,
                      const DestinationProperties &destination,
                      const foundation::CancellationToken &cancellation = {});

    // The upper-case extension that names a type in errors, or the
    // identifier itself when it names no known type.
    static QString formatName(const QString &typeIdentifier);
};

} // namespace ostrel::image
