#pragma once

#include <QRectF>
#include <QString>

namespace ostrel::ocr {

// One line of recognised text. The box is in fractions of the picture with
// the origin at the bottom-left, so a larger y is higher up.
struct RecognisedLine {
    QRectF box;
    QString text;

    bool operator==(const RecognisedLine &) const = default;
};

} // namespace ostrel::ocr
