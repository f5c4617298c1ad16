#pragma once

#include <QRect>
#include <QString>
#include <QStringView>

#include <optional>

namespace ostrel::imageedit {

// A rectangle relative to a picture or a page, as the editors hand it to the
// actions: every field a fraction of the picture's width or height, the
// corner measured from the top-left. A rectangle read from text always has
// 0 ≤ x, y ≤ 1, 0 < w ≤ 1 − x and 0 < h ≤ 1 − y. Pure values; any thread.
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    // "%.5f,%.5f,%.5f,%.5f" in the POSIX locale ("0.10000,0.20000,0.50000,0.25000").
    static QString string(double x, double y, double w, double h);
    QString string() const { return string(x, y, w, h); }

    // The text split at ",", empty pieces dropped; pieces that are not
    // numbers (spaces and tabs around them allowed) are skipped. Exactly four
    // numbers must remain; x and y are clamped to 0…1, w and h to what is
    // left of the picture; none when w or h is not positive. Infinite and
    // not-a-number values count as unreadable.
    static std::optional<NormalizedRect> parse(QStringView text);
    // The same, under the name the editors use to read a rectangle back.
    static std::optional<NormalizedRect> fromString(QStringView text) { return parse(text); }
    // The clamping of `parse` applied to four numbers: x and y to 0…1, w and
    // h to what is left; none when w or h is not positive.
    static std::optional<NormalizedRect> clamped(double x, double y, double w, double h);

    // The rectangle in pixels of a width × height picture, origin at the
    // top-left, each number rounded half away from zero.
    QRect pixelRect(int width, int height) const;
    // The same pixels with the origin at the bottom-left (the y axis up).
    QRect drawingRect(int width, int height) const;

    bool operator==(const NormalizedRect &) const = default;
};

} // namespace ostrel::imageedit
