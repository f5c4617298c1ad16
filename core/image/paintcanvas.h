#pragma once

#include "image.h"

#include <QImage>

namespace ostrel::image {

// The one full-size working copy of an edit that draws with QPainter (marks,
// text): the picture's pixels copied once, strip by strip, into memory that
// QPainter draws on in place and that libvips then reads as the result
// without a second copy. Width and height are those of the picture's first
// frame.
//
// The canvas is 8-bit sRGB: Format_RGBA8888 (straight alpha) when the picture
// has alpha, Format_RGBX8888 otherwise, so pixels that nothing is drawn on
// come out exactly as they went in. Used from one thread.
class PaintCanvas final {
public:
    // Null when the memory cannot be had or the pixels cannot be decoded.
    explicit PaintCanvas(const Image &picture);
    ~PaintCanvas();
    Q_DISABLE_COPY_MOVE(PaintCanvas)

    bool isNull() const { return m_pixels == nullptr; }
    // What QPainter draws on. Must not be copied: a copy would be a second
    // full-size picture.
    QImage &image() { return m_image; }

    // The drawn picture (3 bands, or 4 with alpha), reading the canvas's
    // memory, which it now owns; the canvas is null afterwards. A null Image
    // for a null canvas.
    Image take();

private:
    unsigned char *m_pixels = nullptr;
    QImage m_image;
    bool m_alpha = false;
};

} // namespace ostrel::image
