#pragma once

#include <QImage>
#include <QList>
#include <QPointF>

class QPainter;

namespace ostrel::wheelui {

// A finished drawing kept whole and also cut into bands of at most 64
// pixel rows. Qt's raster engine hands every blend of more than about 96
// rows to its thread pool and waits for it; for the many small images of a
// wheel frame those hand-overs cost more than the blending itself, and on a
// busy machine far more. Unscaled draws therefore go band by band, on whole
// pixels; scaled ones (during an animation) draw the whole image.
class StripedImage final {
public:
    StripedImage() = default;
    explicit StripedImage(QImage image);

    const QImage &image() const { return m_image; }
    qint64 cacheKey() const { return m_image.cacheKey(); }

    // Draws the image centred on the painter's origin moved by `offset`.
    void drawCentred(QPainter &painter, QPointF offset = {}) const;
    // Draws any image so, without bands.
    static void drawCentred(QPainter &painter, const QImage &image, QPointF offset = {});

private:
    QImage m_image;
    QList<QImage> m_bands;
};

} // namespace ostrel::wheelui
