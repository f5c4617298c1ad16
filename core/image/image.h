#pragma once

#include <QImage>

#include <vips/vips8>

#include <functional>
#include <memory>
#include <optional>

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
    // Decodes the picture an Image was decoded from again, at a reduced
    // scale, with sides at least the given width and height: none when that
    // is not possible or not smaller, or the decode fails.
    using Reducer = std::function<std::optional<Image>(int width, int height)>;

    Image() = default;
    explicit Image(vips::VImage image);
    // A picture as a file gave it, which `reducer` can decode again smaller.
    Image(vips::VImage image, std::shared_ptr<const Reducer> reducer);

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

    // The same picture, turned the same way, decoded again with sides of at
    // least `width` × `height` but fewer pixels than this one: much cheaper
    // than decoding it whole and scaling it down. Only for a picture just as
    // the file gave it (ImageSource), in a format that decodes at a reduced
    // scale (JPEG at 1/2, 1/4 or 1/8 of its size); none otherwise, and none
    // when the decode fails (decoding this picture then reports it).
    std::optional<Image> decodedAtLeast(int width, int height) const;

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
    std::shared_ptr<const Reducer> m_reducer;
};

} // namespace ostrel::image
