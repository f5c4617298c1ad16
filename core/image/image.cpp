/*
 * Wraps a lazy libvips image and converts between it and QImage. Several frames form one tall
 * image whose page-height field gives the height of a frame; counting frames and cutting one out
 * both rest on that field. Pixels are computed when toQImage writes them to memory, so a decode
 * failure surfaces there as a null QImage. A reducer travels with copies of the picture, but not
 * with a frame cut from a stack.
 */
#include "image.h"

#include "colourfit.h"
#include "vipsruntime.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>

namespace ostrel::image {

using vips::VImage;

Image::Image(VImage image)
    : m_image(std::move(image))
{
}

Image::Image(VImage image, std::shared_ptr<const Reducer> reducer)
    : m_image(std::move(image))
    , m_reducer(std::move(reducer))
{
}

std::optional<Image> Image::decodedAtLeast(int width, int height) const
{
    // One side at or above this picture's is enough to refuse: for 4000 × 3000, a request of 800 ×
    // 3000 gives none.
    if (!m_reducer || isNull() || width >= this->width() || height >= this->height()) {
        return std::nullopt;
    }
    return (*m_reducer)(std::max(1, width), std::max(1, height));
}

int Image::width() const
{
    return isNull() ? 0 : m_image.width();
}

int Image::height() const
{
    if (isNull()) {
        return 0;
    }
    // libvips falls back to the full image height when the page-height field is missing or does
    // not fit, so a plain picture counts as one frame.
    return vips_image_get_page_height(m_image.get_image());
}

int Image::frameCount() const
{
    const int frame = height();
    return frame > 0 ? m_image.height() / frame : 0;
}

bool Image::hasAlpha() const
{
    return !isNull() && m_image.has_alpha();
}

Image Image::frame(int index) const
{
    if (isNull() || index < 0 || index >= frameCount()) {
        return {};
    }
    if (frameCount() == 1) {
        return *this;
    }
    // In a 400 × 900 stack of three frames, index 2 starts at row 600. The copy gives the frame a
    // header of its own to strip, as libvips may share an operation's result.
    VImage one = m_image.extract_area(0, index * height(), width(), height()).copy();
    one.remove(VIPS_META_PAGE_HEIGHT);
    one.remove(VIPS_META_N_PAGES);
    one.remove("delay");
    one.remove("gif-delay");
    one.remove("loop");
    one.remove("gif-loop");
    return Image(one);
}

QImage Image::toQImage() const
{
    if (isNull()) {
        return {};
    }
    VipsRuntime::ensure();
    try {
        VImage rgb = ColourFit::toSRGB8(frame(0).vips());
        const bool alpha = rgb.bands() == 4;
        if (!alpha) {
            // Format_RGBX8888 needs a fourth byte in each pixel, and needs it to be 255.
            rgb = rgb.bandjoin_const({ 255 });
        }
        rgb = VipsRuntime::withThreadShare(rgb);
        size_t size = 0;
        void *pixels = rgb.write_to_memory(&size);
        const int w = rgb.width();
        const int h = rgb.height();
        if (!pixels || size != size_t(w) * size_t(h) * 4) {
            g_free(pixels);
            return {};
        }
        // The picture keeps libvips' buffer (rows of w × 4 bytes) and frees
        // it with its last copy: no second copy of the pixels.
        QImage out(static_cast<uchar *>(pixels), w, h, qsizetype(w) * 4,
                   alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888, g_free, pixels);
        // A null QImage has not taken the buffer over, so it is freed here.
        if (out.isNull()) {
            g_free(pixels);
            return {};
        }
        out.setColorSpace(QColorSpace::SRgb);
        return out;
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return {};
    }
}

Image Image::fromQImage(const QImage &image)
{
    if (image.isNull()) {
        return {};
    }
    VipsRuntime::ensure();
    QImage source = image;
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        source = source.convertedToColorSpace(QColorSpace::SRgb);
    }
    const bool alpha = source.hasAlphaChannel();
    source = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    const int w = source.width();
    const int h = source.height();
    const size_t rowBytes = size_t(w) * 4;
    auto *pixels = static_cast<uchar *>(g_malloc(rowBytes * size_t(h)));
    for (int y = 0; y < h; ++y) {
        // The stride of a QImage may be wider than its pixels, while libvips needs rows packed at
        // w × 4 bytes.
        std::memcpy(pixels + size_t(y) * rowBytes, source.constScanLine(y), rowBytes);
    }
    // libvips takes the buffer over and releases it with g_free, hence the g_malloc above.
    VImage rgba = VImage::new_from_memory_steal(pixels, rowBytes * size_t(h), w, h, 4, VIPS_FORMAT_UCHAR);
    // Without alpha the filler byte is dropped, or it would pass for an alpha band.
    VImage out = alpha ? rgba : rgba.extract_band(0, VImage::option()->set("n", 3));
    return Image(out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
}

} // namespace ostrel::image
