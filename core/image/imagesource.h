#pragma once

#include "datacheck.h"
#include "image.h"
#include "imageproperties.h"
#include "imagesniffer.h"

#include <QSize>
#include <QString>

#include <memory>

namespace ostrel::image {

// An opened picture file: its format (judged by content), the number of
// pictures it holds and their properties, read from the header without
// decoding pixels. Decoding happens on request, each call afresh, so one
// source serves a quick preview and a full decode alike. An immutable value,
// usable from any thread.
//
// Only the formats of the image format table are read: JPEG, PNG, GIF, TIFF,
// WebP, HEIF/HEIC/AVIF and JPEG 2000 through libvips' own decoders; BMP and
// ICO through Qt's; Apple icon files by reading their PNG and JPEG 2000
// entries. A file whose header promises more than VipsRuntime::maxPixels is
// refused before anything is decoded.
//
// A damaged file is refused rather than decoded into grey or noise, as its
// data is read for the work: opening reads the header only. A JPEG's decoder
// (JpegDecoder) fails where its data is cut or damaged and reports it to the
// source, so the work that read it can tell afterwards (throwIfDamaged),
// whatever libvips made of the failure in one of its workers; so does a
// PNG's walk (PngReading), fed by libpng's reads, for a PNG cut short or
// failing its checksums.
class ImageSource final {
public:
    // Sequential decoding streams the pixels top to bottom once, in little
    // memory; random access allows any later processing.
    enum class Access { random, sequential };

    // Throws ActionError::cannotRead with the file's name when the file is
    // not a picture of the table, cannot be read, holds no picture or is too
    // big.
    static ImageSource open(const QString &path);

    const QString &path() const { return m_path; }
    QString fileName() const;
    ImageSniffer::Format format() const { return m_format; }
    // The number of pictures (frames, pages, icon sizes); at least 1.
    int count() const { return m_count; }

    // The properties of picture `index`; empty for an index out of range.
    ImageProperties properties(int index) const;
    // The properties of the file as a whole (an animation's loop count).
    DestinationProperties fileProperties() const;

    // Picture `index` as stored (orientation not applied). Throws
    // ActionError::cannotRead naming the file when it cannot be decoded.
    // Nothing is decoded until its pixels are needed; a JPEG can then still
    // be decoded smaller instead (Image::decodedAtLeast).
    Image decode(int index, Access access = Access::random) const;
    // Every picture of the file stacked as the frames of one Image, as
    // stored, each frame's delay kept. When the pictures differ in size only
    // the first is returned. Throws like `decode`, and cannotRead with the
    // file's name when all frames together are too big.
    Image decodeAll(Access access = Access::random) const;
    // Picture `index` turned upright, scaled down (never up) so its longer
    // side is at most `maxSide` when that is above 0. Throws like `decode`.
    // Unscaled, a JPEG can still be decoded smaller (Image::decodedAtLeast).
    Image decodeUpright(int index, int maxSide) const;
    // Whether picture `index` decodes to its last pixel, its data whole: it
    // tells a damaged file from a failing writer after a write failed. For a
    // JPEG, what the decodes of this source found when one read its data
    // through, else a decode of its own (at 1/8 of its size, which still
    // reads all its data); for the others, a decode.
    bool decodesCleanly(int index) const;
    // Throws ActionError::cannotRead naming the file when a decode of this
    // source (or of a copy) found its data damaged. The work calls it after
    // writing what it decoded: a damaged picture is refused even where the
    // failure of its decode did not reach the writer.
    void throwIfDamaged() const;

private:
    struct Entries;

    ImageSource() = default;
    vips::VImage load(int index, Access access, int pages = 1, int shrink = 1) const;
    // What Image::decodedAtLeast does for picture `index` of `stored` size
    // (as stored), turned upright or not (`swapsAxes`: the turn exchanges
    // width and height): none unless this is a JPEG.
    std::shared_ptr<const Image::Reducer> reducer(int index, QSize stored, bool upright, bool swapsAxes) const;
    QString m_path;
    ImageSniffer::Format m_format = ImageSniffer::Format::unknown;
    int m_count = 0;
    std::shared_ptr<const Entries> m_entries; // Apple icon entries
    std::shared_ptr<DataCheck> m_check;       // shared by every copy
};

} // namespace ostrel::image
