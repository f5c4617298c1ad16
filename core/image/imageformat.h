#pragma once

#include "actions/contenttype.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel::image {

// One row of the table of picture formats the program writes. Every
// picture-producing action works from this one table: conversion offers a
// petal per writable row, the output pipeline picks a transformed picture's
// format from it and the encoders are chosen by its `encoder`.
struct ImageFormat {
    enum class Encoder {
        imageIO, // the picture writers of ImageIOKit
        webp,    // WebPEncoder
        pdf,     // ImagesToPDF; the generic writers refuse it
    };

    QString id;     // short key that action ids use: "jpeg", "png", ...
    QString label;  // the name shown to the user: "JPEG", "JPEG 2000", ...
    QString utType; // the type identifier written and matched: "public.jpeg"
    QString ext;    // output extension without dot ("jpg" for JPEG)
    bool lossy = false;
    bool supportsAlpha = false;
    bool supportsFrames = false;
    Encoder encoder = Encoder::imageIO;
    // Square sides of the pictures an icon container holds (ICO, ICNS only).
    std::optional<QList<int>> iconSizes;

    // The twelve rows, in the order of the conversion petals.
    static const QList<ImageFormat> &all();
    // The row whose id equals `id` exactly (case matters).
    static std::optional<ImageFormat> byID(QStringView id);
    // The rows this build can write, in table order: WebP and PDF always, the
    // others when their writer works here (probed once per process).
    static QList<ImageFormat> writable();
    // Whether this build writes this row: WebP and PDF always, the others
    // when their own writer works here (probed on first asking, alone).
    bool isWritable() const;

    // Whether a file of content type `type` is in this format. HEIF files
    // count as HEIC.
    bool matches(const actions::ContentType &type) const;

    // How many pictures are best written in this format at once, each on a
    // thread of the CPU pool: one per core, as decoding and encoding a
    // picture keep about one core busy; two for HEIC and AVIF, whose encoders
    // use every core and much memory on their own.
    int filesAtOnce() const;

    static const ImageFormat &jpeg();
    static const ImageFormat &png();
    static const ImageFormat &heic();
    static const ImageFormat &webp();
    static const ImageFormat &pdf();
    static const ImageFormat &tiff();
    static const ImageFormat &gif();
    static const ImageFormat &avif();
    static const ImageFormat &ico();
    static const ImageFormat &icns();
    static const ImageFormat &bmp();
    static const ImageFormat &jp2();

    bool operator==(const ImageFormat &) const = default;
};

size_t qHash(const ImageFormat &format, size_t seed = 0) noexcept;

} // namespace ostrel::image
