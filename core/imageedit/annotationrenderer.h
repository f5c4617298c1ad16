#pragma once

#include "annotation.h"

#include "image/image.h"

#include <optional>

namespace ostrel::imageedit {

// Draws editor marks over a picture with QPainter, in list order (later marks
// over earlier ones), with round caps and joins. Line widths are fractions of
// the picture's shorter side (at least 1 pixel when stroked); colours come
// from colour text at full opacity, highlights at 0.35. Marks with too few
// points, and text marks without text, are skipped. Pure; any thread.
class AnnotationRenderer final {
public:
    AnnotationRenderer() = delete;

    // A new picture of the same size (with alpha when the picture has it),
    // or none when no canvas can be made or the picture's pixels do not
    // decode.
    static std::optional<image::Image> render(const QList<Annotation> &marks, const image::Image &picture);

    // The stroke width of a mark on a width × height picture.
    static double strokeWidth(const Annotation &mark, int width, int height);
    // The length of an arrow's head: four stroke widths.
    static double arrowHeadLength(const Annotation &mark, int width, int height);
    // The font size of a text mark: six line widths (before the 1-pixel
    // minimum of strokes), at least 10.
    static double textSize(const Annotation &mark, int width, int height);
};

} // namespace ostrel::imageedit
