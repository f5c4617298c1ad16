#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ostrel::test {

// Whether a pixel is of the palette's green (#34D399 and its tints over the
// dark panels): a bar's or a slider's fill, a chosen segment's highlight.
inline bool isGreenish(QRgb pixel)
{
    const QColor colour = QColor::fromRgb(pixel);
    return colour.green() > colour.red() + 40 && colour.green() > colour.blue() + 15 && colour.green() > 60;
}

// Where the green of a line control lies across `area` of `image`: the
// first and last columns holding green, and the middle of all its pixels.
struct GreenSpan {
    int first = -1;
    int last = -1;
    double centre = 0;
    int pixels = 0;
};

inline GreenSpan greenSpan(const QImage &image, const QRect &area)
{
    GreenSpan span;
    double sum = 0;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (isGreenish(image.pixel(x, y))) {
                span.first = span.first < 0 ? x : span.first;
                span.last = x;
                sum += x;
                ++span.pixels;
            }
        }
    }
    span.centre = span.pixels > 0 ? sum / span.pixels : 0;
    return span;
}

// A line control whose green covers less than half of it (a bar or slider
// at a quarter, the first of several choices chosen) starts at the leading
// edge of `direction`: the green lies in the leading half of `area` and
// reaches to within `reach` pixels of its leading end.
inline ::testing::AssertionResult startsAtLeadingEdge(
    const QImage &image, const QRect &area, Qt::LayoutDirection direction, int reach = 12)
{
    const GreenSpan span = greenSpan(image, area);
    if (span.pixels == 0) {
        return ::testing::AssertionFailure()
            << "no green in " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
    const double middle = area.left() + area.width() / 2.0;
    const bool rightToLeft = direction == Qt::RightToLeft;
    const bool leadingHalf = rightToLeft ? span.centre > middle : span.centre < middle;
    const int gap = rightToLeft ? area.right() - span.last : span.first - area.left();
    if (!leadingHalf || gap > reach) {
        return ::testing::AssertionFailure()
            << "green from " << span.first << " to " << span.last << " (centre " << span.centre << ") in "
            << area.left() << "…" << area.right() << ", " << (rightToLeft ? "right to left" : "left to right");
    }
    return ::testing::AssertionSuccess();
}

// `control` drawn as it shows inside its window, and its rectangle there.
inline QImage renderInWindow(const QWidget &control, QRect *where)
{
    const QWidget *window = control.window();
    *where = QRect(control.mapTo(window, QPoint()), control.size());
    return const_cast<QWidget *>(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The glass buttons of `window` that stand in one row (their middles on one
// line) share one height, row by row; `rows` counts the rows of two buttons
// or more.
inline ::testing::AssertionResult buttonRowsShareOneHeight(const QWidget &window, int *rows = nullptr)
{
    struct Placed {
        const QWidget *button;
        QRect where;
    };
    QList<Placed> buttons;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        if ((widget->inherits("ostrel::ui::GlassPrimaryButton") || widget->inherits("ostrel::ui::GlassSecondaryButton"))
            && widget->isVisibleTo(&window)) {
            buttons.append({ widget, QRect(widget->mapTo(&window, QPoint()), widget->size()) });
        }
    }
    int found = 0;
    QList<const QWidget *> counted;
    for (const Placed &one : std::as_const(buttons)) {
        if (counted.contains(one.button)) {
            continue;
        }
        QList<Placed> row;
        for (const Placed &other : std::as_const(buttons)) {
            if (std::abs(other.where.center().y() - one.where.center().y()) <= 2) {
                row.append(other);
                counted.append(other.button);
            }
        }
        if (row.size() < 2) {
            continue;
        }
        ++found;
        for (const Placed &other : std::as_const(row)) {
            if (other.where.height() != one.where.height()) {
                return ::testing::AssertionFailure()
                    << other.button->metaObject()->className() << " \"" << other.button->objectName().toStdString()
                    << "\" is " << other.where.height() << " px tall beside " << one.button->metaObject()->className()
                    << " \"" << one.button->objectName().toStdString() << "\" of " << one.where.height() << " px";
            }
        }
    }
    if (rows) {
        *rows = found;
    }
    return ::testing::AssertionSuccess();
}

} // namespace ostrel::test
