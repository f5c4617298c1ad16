#pragma once

#include "imageformat.h"

#include <QtGlobal>

class QString;

namespace ostrel::image {

class ImageSource;

// What the work on one picture holds in memory at most, in bytes, told from
// the file's header before a pixel is decoded. The memory budget admits each
// picture's work with its charge (PictureBatch); an action's charge adds up
// the parts below that its work holds at once.
//
// The decoded picture counts in full: libvips keeps the pixels of a picture
// read with random access in memory (beyond a size, in a temporary file,
// which may itself live in memory). The encoders' parts were measured on
// pictures of 64 and 256 million pixels, photographs and flat drawings,
// taking the larger.
class PictureCharge final {
public:
    PictureCharge() = delete;

    // A file's first picture as libvips decodes it.
    struct Picture {
        qint64 width = 0;
        qint64 height = 0;
        int bands = 0;
        int sampleBytes = 0;
        int frames = 1; // pictures in the file: frames, pages, icon sizes

        qint64 pixels() const { return width * height; }
        qint64 decoded() const { return pixels() * bands * sampleBytes; }
        // The decoded picture and the strips its pipeline works on: each
        // of libvips' workers keeps rows of the picture's width for every
        // step (some in floating point), about 16 KiB a column in all,
        // measured on pictures 2000 to 16000 pixels wide.
        qint64 decodedAndStrips() const { return decoded() + width * 16 * 1024; }
    };

    // From the header alone. Qt decodes BMP and ICO as 8-bit RGBA.
    static Picture measure(const ImageSource &source);
    // The same for the file at `path`; all zero when it cannot be opened
    // (the work then says why it cannot be read).
    static Picture measure(const QString &path);

    // A full-size 8-bit RGBA copy: a QPainter canvas, an encoder's input.
    static qint64 canvas(qint64 pixels) { return pixels * 4; }

    // What the encoder of `format` holds beside the picture it is given,
    // for a picture of `pixels` (all frames together). WebP depends on the
    // coding: lossless keeps hash chains and references per pixel.
    enum class Coding { lossy, lossless };
    static qint64 writing(const ImageFormat &format, qint64 pixels, Coding coding = Coding::lossy);
};

} // namespace ostrel::image
