/*
 * Reads and writes a rectangle as four comma-separated fractions and turns it into whole pixels.
 * parse collects the numbers and clamped fits them inside the picture; pixelRect then scales the
 * result, and drawingRect flips that for an upward y axis.
 */
#include "normalizedrect.h"

#include "foundation/posixformat.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace ostrel::imageedit {
namespace {

// A piece with its surrounding spaces and tabs removed, read as a whole
// number in the C locale's form.
std::optional<double> numberOf(QStringView piece)
{
    piece = foundation::trimmedBlanks(piece);
    // Other white space (a line break) is part of the piece, so it is no number.
    if (piece.isEmpty() || piece.front().isSpace() || piece.back().isSpace()) {
        return std::nullopt;
    }
    double value = 0;
    if (!foundation::parsePosixNumber(piece, &value)) {
        return std::nullopt;
    }
    return value;
}

int roundAway(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

QString NormalizedRect::string(double x, double y, double w, double h)
{
    return foundation::posixFormat(u"%.5f,%.5f,%.5f,%.5f", { x, y, w, h });
}

std::optional<NormalizedRect> NormalizedRect::parse(QStringView text)
{
    QList<double> numbers;
    for (QStringView piece : text.split(u',', Qt::SkipEmptyParts)) {
        if (const auto number = numberOf(piece)) {
            numbers.append(*number);
        }
    }
    // Only readable numbers are counted: "0.1,,x,0.2,0.5,0.25" still has four, while a fifth
    // number refuses the text.
    if (numbers.size() != 4) {
        return std::nullopt;
    }
    return clamped(numbers[0], numbers[1], numbers[2], numbers[3]);
}

std::optional<NormalizedRect> NormalizedRect::clamped(double x, double y, double w, double h)
{
    // A NaN fails the comparison and becomes 0, so as a width or height it ends in none below.
    const auto clamp = [](double value, double limit) { return std::min(value > 0 ? value : 0.0, limit); };
    NormalizedRect rect;
    rect.x = clamp(x, 1);
    rect.y = clamp(y, 1);
    // The corner must be clamped first, as it sets the room left: x 0.8 with w 0.5 leaves a w of
    // about 0.2, and x 1.5 becomes 1 and leaves nothing.
    rect.w = clamp(w, 1 - rect.x);
    rect.h = clamp(h, 1 - rect.y);
    if (rect.w <= 0 || rect.h <= 0) {
        return std::nullopt;
    }
    return rect;
}

QRect NormalizedRect::pixelRect(int width, int height) const
{
    // Position and size are rounded separately, so their sum can pass the edge by one: on a width
    // of 5, x 0.5 and w 0.5 both become 3.
    return QRect(roundAway(x * width), roundAway(y * height), roundAway(w * width), roundAway(h * height));
}

QRect NormalizedRect::drawingRect(int width, int height) const
{
    const QRect pixels = pixelRect(width, height);
    // On a height of 100, a y of 10 and a height of 30 end 40 below the top, so the flipped y is
    // 60.
    return QRect(pixels.x(), height - (pixels.y() + pixels.height()), pixels.width(), pixels.height());
}

} // namespace ostrel::imageedit
