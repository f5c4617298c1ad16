#pragma once

#include <QRectF>

namespace ostrel::ui {

// One rule for everything that runs along a line: a row of choices, a
// progress bar, a slider. It starts at the language's leading edge, so in
// Arabic the first choice stands at the right, a bar fills from the right
// and a slider's minimum lies at the right. The rows of choices
// (GreenSegmented, GlassSegmented), the sliders and the stock progress bars
// take it from their layout direction, which they inherit from their
// window's root (AppLanguage::apply); the bars painted by hand take their
// parts from leadingSpan. None of them is pinned left to right: only what
// reads left to right in every language is (a link, a file name, a digest, a
// time), and what draws a picture, a page or a signature.
//
// The part of the horizontal `track` from `from` to `from + length`, both
// fractions of the track's width counted from its start, as it lies on the
// screen in `direction`.
QRectF leadingSpan(const QRectF &track, qreal from, qreal length, Qt::LayoutDirection direction);

} // namespace ostrel::ui
