#pragma once

#include "datacheck.h"

#include <QByteArrayView>
#include <QString>

#include <vips/vips8>

#include <functional>
#include <memory>

namespace ostrel::image {

// JPEG pixels decoded by libjpeg under the program's own error handling, so
// that what a decode makes of a file is decided by the file alone, the same
// way on every run and on whichever of libvips' workers it happens.
//
// A decode recovers what libjpeg recovers without loss, as djpeg does (stray
// bytes before a marker, scan parameters a baseline decoder ignores, unknown
// colour transforms), and gives libjpeg's own pixels. It fails, and reports
// the file damaged, where data is missing or cannot be decoded: a scan that
// ends before its last block (a cut file with its end marker put back), a
// file that ends before its end-of-image marker, a bad entropy code or a lost
// restart marker, and any error of libjpeg's. Nothing after the end-of-image
// marker is read (a phone's motion-photo video, a further picture).
class JpegDecoder final {
public:
    JpegDecoder() = delete;

    // The picture of the JPEG file at `path` (a LocalPath text) as libvips'
    // loader describes it in `header` (decoded at 1/`shrink` of its size: its
    // size, bands, interpretation and every metadata field), its pixels
    // decoded by libjpeg the first time they are asked for, top to bottom.
    // Sequential: the picture streams through once, in little memory, and may
    // be read only top to bottom. Otherwise it is decoded whole into memory
    // (a temporary file beyond libvips' disc threshold) at its first use and
    // read in any order. What the decode finds of the data is reported to
    // `check`; a damaged picture fails where its pixels are computed.
    static vips::VImage picture(const QString &path,
                                const vips::VImage &header,
                                int shrink,
                                bool sequential,
                                std::shared_ptr<DataCheck> check);

    // Whether a JPEG's compressed data is whole, by the rules above: its data
    // decoded through to the end-of-image marker at 1/8 of its size (which
    // still reads every coefficient of every scan), on the calling thread.
    // For files passed on without decoding (metadata rewritten around the
    // data, a PDF page that embeds it).
    static bool isWhole(QByteArrayView file);
    static bool isFileWhole(const QString &path);

    // A copy of the JPEG file at `path` made as it is checked, read once:
    // each piece libjpeg reads is handed to `copy` as it is read, then the
    // rest of the file after the picture's end. `copy` returns false when it
    // cannot take a piece, which ends the copy.
    enum class Copied { whole, damaged, notWritten };
    static Copied copyChecking(const QString &path, const std::function<bool(QByteArrayView)> &copy);
};

} // namespace ostrel::image
