#pragma once

#include <QHash>
#include <QImage>
#include <QPainterPath>

namespace ostrel::wheelui {

// Blurred shadows and glyph halos for the wheel's drawing, made once per
// shape and kept: a frame then only draws images. Main thread only.
class SoftShadow final {
public:
    // `image` blurred in place: its alpha (and premultiplied colour) spread
    // by a Gaussian of about `radius` / 2 standard deviation (three box
    // passes), as a drop shadow of that radius looks.
    static void blur(QImage &image, qreal radius);

    // The black shadow of `shape` (device-independent units, centred on the
    // origin) blurred by `radius`, at `scale` device pixels per unit. The
    // image's centre is the shape's centre.
    const QImage &shadow(const QString &key, const QPainterPath &shape, qreal radius, qreal scale);

    void clear() { m_cache.clear(); }

private:
    QHash<QString, QImage> m_cache;
};

} // namespace ostrel::wheelui
