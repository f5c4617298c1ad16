/*
 * Cuts an image into bands once, at construction, and picks a way to draw it by the painter's
 * pixel ratio and transform. A differing ratio draws the whole image, a transform beyond
 * translation draws bands at fractional positions, and the rest is snapped to device pixels.
 */
#include "stripedimage.h"

#include <QPainter>

#include <cmath>

namespace ostrel::wheelui {

namespace {

constexpr int bandRows = 64;

} // namespace

StripedImage::StripedImage(QImage image)
    : m_image(std::move(image))
{
    for (int y = 0; y < m_image.height(); y += bandRows) {
        // The last band takes what is left: 150 rows make bands of 64, 64 and 22. A null image
        // makes none.
        QImage band = m_image.copy(0, y, m_image.width(), std::min(bandRows, m_image.height() - y));
        band.setDevicePixelRatio(m_image.devicePixelRatio());
        m_bands.append(band);
    }
}

void StripedImage::drawCentred(QPainter &painter, QPointF offset) const
{
    const QSizeF size = m_image.deviceIndependentSize();
    const QPointF topLeft = QPointF(-size.width() / 2, -size.height() / 2) + offset;
    const QTransform transform = painter.worldTransform();
    const qreal dpr = painter.device()->devicePixelRatioF();
    if (dpr != m_image.devicePixelRatio()) {
        painter.drawImage(topLeft, m_image);
        return;
    }
    if (transform.type() > QTransform::TxTranslate) {
        // Scaled (an animation runs): resampled, still band by band.
        qreal y = topLeft.y();
        for (const QImage &band : m_bands) {
            painter.drawImage(QPointF(topLeft.x(), y), band);
            y += band.height() / dpr;
        }
        return;
    }
    // On whole device pixels, band by band: no resampling, no hand-over.
    const QPointF device = transform.map(topLeft) * dpr;
    // The origin is rounded once and bands then advance by whole rows, so no gap or overlap can
    // come from rounding.
    const QPoint origin(int(std::lround(device.x())), int(std::lround(device.y())));
    painter.save();
    painter.resetTransform();
    // Cancels the device's own ratio: one painter unit is now one device pixel.
    painter.scale(1 / dpr, 1 / dpr);
    int y = 0;
    for (const QImage &band : m_bands) {
        // A copy, because the kept band needs its ratio for the scaled path; ratio 1 here maps
        // image pixels to device pixels one to one.
        QImage unscaled = band;
        unscaled.setDevicePixelRatio(1);
        painter.drawImage(origin + QPoint(0, y), unscaled);
        y += band.height();
    }
    painter.restore();
}

void StripedImage::drawCentred(QPainter &painter, const QImage &image, QPointF offset)
{
    const QSizeF size = image.deviceIndependentSize();
    painter.drawImage(QPointF(-size.width() / 2, -size.height() / 2) + offset, image);
}

} // namespace ostrel::wheelui
