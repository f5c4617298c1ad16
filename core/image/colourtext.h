#pragma once

#include <QColor>
#include <QStringView>

namespace ostrel::image {

// Colours as the options and the editors write them: "#" and six
// hexadecimal digits for red, green and blue.
//
// Reading trims spaces and tabs (not line breaks), drops one leading "#",
// reads the rest as a hexadecimal number of at most 32 bits and takes red,
// green and blue from its low three bytes; empty or unreadable text gives
// the fallback #E53935. The colour is opaque.
QColor colorFromHex(QStringView text);

} // namespace ostrel::image
