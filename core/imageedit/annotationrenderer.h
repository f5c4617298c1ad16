#pragma once

#include "annotation.h"

#include "image/image.h"

#include <QPolygonF>
#include <QRectF>

#include <optional>

class QPainter;

namespace ostrel::imageedit {

// Draws editor marks over a picture with QPainter, in list order (later marks
// over earlier ones), with round caps and joins. Line widths are fractions of
// the picture's shorter side (at least 1 pixel when stroked); colours come
// from colour text at full opacity, highlights at 0.35. Marks with too few
// points, and text marks without text, are skipped. The annotate action draws
// onto the picture's own pixels; the editor draws the same marks over the
// picture where it shows it. Pure; any thread.
class AnnotationRenderer final {
public:
    AnnotationRenderer() = delete;

    // A new picture of the same size (with alpha when the picture has it),
    // or none when no canvas can be made or the picture's pixels do not
    // decode.
    static std::optional<image::Image> render(const QList<Annotation> &marks, const image::Image &picture);

    // Draws `marks` over a picture that covers `area` of the painter: a
    // mark's fractions map onto the area and its widths onto the area's
    // shorter side. The painter's state is restored afterwards.
    static void paint(QPainter &painter, const QList<Annotation> &marks, const QRectF &area);
    static void paint(QPainter &painter, const Annotation &mark, const QRectF &area);

    // The stroke width of a mark on a width × height picture.
    static double strokeWidth(const Annotation &mark, double width, double height);
    // The length of an arrow's head: four stroke widths.
    static double arrowHeadLength(const Annotation &mark, double width, double height);
    // The font size of a text mark: six line widths (before the 1-pixel
    // minimum of strokes), at least 10.
    static double textSize(const Annotation &mark, double width, double height);
    // The filled head of an arrow from `tail` to `tip`: the tip, then the two
    // corners `length` back from it at π/7 either side of the shaft.
    static QPolygonF arrowHead(const QPointF &tail, const QPointF &tip, double length);
};

} // namespace ostrel::imageedit
