#pragma once

#include <QImage>

#include <vips/vips8>

namespace ostrel::image {

// One decoded picture, or several frames of one size stacked top to bottom
// (an animation or a multi-page file). A cheap, immutable value over a
// libvips image, which computes its pixels when they are first needed and
// frees them with the last copy; safe to pass between threads.
//
// Images from ImageIOKit are upright: a stored orientation has been applied
// to the pixels. Their metadata travels separately, as ImageProperties.
//
// This is the one place where pictures meet Qt's drawing: `toQImage` and
// `fromQImage` convert pixels once, in 8-bit sRGB, for QPainter work (text,
// marks, signatures) that libvips cannot do.
class Image final {
public:
    Image() = default;
    explicit Image(vips::VImage image);

    bool isNull() const { return m_image.get_image() == nullptr; }
    // The size of one frame.
    int width() const;
    int height() const;
    int frameCount() const;
    bool hasAlpha() const;
    // True when both refer to the same pixels (no copy was made).
    bool isSameAs(const Image &other) const { return m_image.get_image() == other.m_image.get_image(); }

    // One frame as a picture of its own.
    Image frame(int index) const;

    const vips::VImage &vips() const { return m_image; }

    // The first frame in 8-bit sRGB: Format_RGBA8888 (straight alpha) when
    // the picture has alpha, Format_RGBX8888 otherwise; sRGB colour space.
    // Decodes the pixels; a null QImage when they cannot be decoded.
    QImage toQImage() const;
    // A picture of `image`'s pixels, converted to sRGB when it carries
    // another colour space; alpha is kept when the image has an alpha
    // channel. A null image gives a null Image.
    static Image fromQImage(const QImage &image);

private:
    vips::VImage m_image;
};

} // namespace ostrel::image
