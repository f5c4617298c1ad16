#pragma once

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
// A damaged file is refused rather than decoded into grey or noise: a JPEG or
// PNG cut before its end marker, or a PNG whose data fails its checksums,
// when it is opened; a JPEG whose scans stop early (libjpeg only warns, and
// libvips does not always report a decoder's failure in one of its worker
// threads) before its pixels are first decoded, by a small decode of our own
// on one thread, once per opened file.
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
    // Whether picture `index` decodes to its last pixel, its data whole.
    // Costs a decode (a JPEG's at 1/8 of its size, which still reads all its
    // data): it tells a damaged file from a failing writer after a write
    // failed, and vouches for a JPEG passed on without decoding.
    bool decodesCleanly(int index) const;

private:
    struct Entries;
    struct Wholeness;

    ImageSource() = default;
    vips::VImage load(int index, Access access, int pages = 1, int shrink = 1) const;
    // What Image::decodedAtLeast does for picture `index` of `stored` size
    // (as stored), turned upright or not (`swapsAxes`: the turn exchanges
    // width and height): none unless this is a JPEG.
    std::shared_ptr<const Image::Reducer> reducer(int index, QSize stored, bool upright, bool swapsAxes) const;
    // Throws ActionError::cannotRead naming the file when the JPEG's data is
    // not whole; checked on the first call only, for every copy of this
    // source.
    void requireWholeData() const;

    QString m_path;
    ImageSniffer::Format m_format = ImageSniffer::Format::unknown;
    int m_count = 0;
    std::shared_ptr<const Entries> m_entries; // Apple icon entries
    std::shared_ptr<Wholeness> m_wholeness;   // JPEG only
};

} // namespace ostrel::image
