/*
 * Draws a shape in black on a transparent image, blurs it with repeated box averages and caches
 * the result by key, radius and scale. The blur alternates rows and columns three times, in place.
 * A cache hit skips both drawing and blurring.
 */
#include "softshadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::wheelui {

namespace {

// One box pass of width 2r+1 along rows (horizontal) or columns, on every
// channel of a premultiplied image; edges count as transparent.
void boxPass(QImage &image, int r, bool horizontal)
{
    if (r <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    uchar *bits = image.bits();
    // The stride is counted in 32-bit pixels, so stepping down a column also passes any padding at
    // a row's end.
    const qsizetype rowStride = image.bytesPerLine() / 4;
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const qsizetype lineStep = horizontal ? rowStride : 1;
    const qsizetype pixelStep = horizontal ? 1 : rowStride;
    const int window = 2 * r + 1;
    // The results overwrite the image, while the sliding sums still need the original values: each
    // line is read from this copy.
    std::vector<quint32> line(static_cast<size_t>(length));
    auto *pixels = reinterpret_cast<quint32 *>(bits);
    for (int l = 0; l < lines; ++l) {
        quint32 *first = pixels + l * lineStep;
        for (int i = 0; i < length; ++i) {
            line[size_t(i)] = first[i * pixelStep];
        }
        int sum[4] = { 0, 0, 0, 0 };
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) {
                return;
            }
            const quint32 p = line[size_t(i)];
            sum[0] += sign * int(p >> 24);
            sum[1] += sign * int((p >> 16) & 0xFF);
            sum[2] += sign * int((p >> 8) & 0xFF);
            sum[3] += sign * int(p & 0xFF);
        };
        for (int i = -r; i <= r; ++i) {
            add(i, 1);
        }
        for (int i = 0; i < length; ++i) {
            // The divisor stays the full window even at the edges, so they fade out. With r = 1,
            // the values 0, 255, 0 become 85, 85, 85. No sum exceeds 255 times the window, so a
            // channel cannot spill into its neighbour.
            first[i * pixelStep] = (quint32(sum[0] / window) << 24) | (quint32(sum[1] / window) << 16)
                | (quint32(sum[2] / window) << 8) | quint32(sum[3] / window);
            // Slides the window to i + 1 by one removal and one addition, so the cost per pixel
            // does not grow with r.
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

} // namespace

void SoftShadow::blur(QImage &image, qreal radius)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // The pixel ratio turns the radius into device pixels. A radius of 8 at ratio 1 gives sigma 4,
    // w about 8.06 and r = 4; a radius of 0 gives r = 0 and leaves the pixels alone.
    const qreal sigma = radius / 2.0 * image.devicePixelRatio();
    // Three box passes of width w approximate a Gaussian of sigma when
    // w² = 12σ²/3 + 1.
    const int r = std::max(0, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
}

const QImage &SoftShadow::shadow(const QString &key, const QPainterPath &shape, qreal radius, qreal scale)
{
    // The shape itself is not part of the key: a caller must use a different key for each shape.
    const QString fullKey = key + u'@' + QString::number(radius) + u'x' + QString::number(scale);
    auto it = m_cache.constFind(fullKey);
    if (it != m_cache.constEnd()) {
        return it.value();
    }
    const QRectF bounds = shape.boundingRect();
    // Room for the spread of three passes: a radius of 8 at scale 1 reaches 3 * 4 = 12 pixels,
    // within a margin of 14.
    const qreal margin = radius * 1.5 + 2;
    // The larger side counts twice, which keeps the origin in the middle even for a lopsided
    // shape.
    const qreal halfW = std::max(std::abs(bounds.left()), std::abs(bounds.right())) + margin;
    const qreal halfH = std::max(std::abs(bounds.top()), std::abs(bounds.bottom())) + margin;
    QImage image(QSize(int(std::ceil(2 * halfW * scale)), int(std::ceil(2 * halfH * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before blur() changes the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(image.width() / scale / 2.0, image.height() / scale / 2.0);
        painter.fillPath(shape, Qt::black);
    }
    blur(image, radius);
    // The reference points into the cache; a later insertion or clear() can invalidate it.
    return *m_cache.insert(fullKey, image);
}

} // namespace ostrel::wheelui
