/*
 * Renders a picture through libvips into one g_malloc'd RGBA buffer, wraps that buffer in a QImage
 * for drawing, and hands the same memory back to libvips as the result. The constructor fills the
 * buffer, callers draw through image(), and take() gives the buffer away. m_pixels owns the memory
 * and m_image is only a view of it, so the view is dropped before the memory is freed or handed
 * over.
 */
#include "paintcanvas.h"

#include "colourfit.h"
#include "vipsruntime.h"

#include <QColorSpace>

#include <cstring>
#include <utility>

namespace ostrel::image {

using vips::VImage;

namespace {

struct Fill {
    unsigned char *pixels;
    size_t stride;
};

// Called by libvips with the strips of the picture, top to bottom.
int copyStrip(VipsRegion *region, VipsRect *area, void *a)
{
    const auto *fill = static_cast<const Fill *>(a);
    const size_t rowBytes = size_t(area->width) * 4;
    for (int y = area->top; y < area->top + area->height; ++y) {
        // The target comes from the area's absolute position: at stride 400, row 10 starts at byte
        // 4000. Rows go one at a time because a region's lines may lie further apart than
        // rowBytes.
        std::memcpy(fill->pixels + size_t(y) * fill->stride + size_t(area->left) * 4,
                    VIPS_REGION_ADDR(region, area->left, y),
                    rowBytes);
    }
    return 0;
}

} // namespace

PaintCanvas::PaintCanvas(const Image &picture)
{
    if (picture.isNull()) {
        return;
    }
    VipsRuntime::ensure();
    try {
        VImage rgba = ColourFit::toSRGB8(picture.frame(0).vips());
        m_alpha = rgba.bands() == 4;
        if (!m_alpha) {
            // A constant fourth band makes each pixel four bytes; Format_RGBX8888 expects that
            // byte to be 255.
            rgba = rgba.bandjoin_const({ 255 });
        }
        const int width = rgba.width();
        const int height = rgba.height();
        const size_t stride = size_t(width) * 4;
        // g_malloc'd, so libvips can free it once it owns it.
        m_pixels = static_cast<unsigned char *>(g_try_malloc(stride * size_t(height)));
        if (!m_pixels) {
            return;
        }
        Fill fill { m_pixels, stride };
        if (VipsRuntime::sinkInOrder(rgba.get_image(), copyStrip, &fill) != 0) {
            throw vips::VError();
        }
        m_image = QImage(m_pixels,
                         width,
                         height,
                         qsizetype(stride),
                         m_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (m_image.isNull()) {
            throw vips::VError();
        }
        m_image.setColorSpace(QColorSpace::SRgb);
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        m_image = QImage();
        g_free(m_pixels);
        m_pixels = nullptr;
    }
}

PaintCanvas::~PaintCanvas()
{
    m_image = QImage();
    g_free(m_pixels);
}

Image PaintCanvas::take()
{
    if (isNull()) {
        return {};
    }
    // The geometry is read first because it is gone once the view is reset.
    const int width = m_image.width();
    const int height = m_image.height();
    const size_t size = size_t(m_image.bytesPerLine()) * size_t(height);
    m_image = QImage();
    unsigned char *pixels = std::exchange(m_pixels, nullptr);
    try {
        VImage rgba = VImage::new_from_memory_steal(pixels, size, width, height, 4, VIPS_FORMAT_UCHAR);
        // Without alpha the filler band is cut off again, leaving bands 0 to 2.
        VImage out = m_alpha ? rgba : rgba.extract_band(0, VImage::option()->set("n", 3));
        return Image(out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return {};
    }
}

} // namespace ostrel::image
