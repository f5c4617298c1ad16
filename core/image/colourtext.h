#pragma once

#include <QColor>
#include <QStringView>

namespace ostrel::image {

// The colour of a colour text as the options and the editors write it: "#"
// and six hexadecimal digits for red, green and blue; `alpha` from 0 to 1.
// Spaces and tabs around the text (not line breaks) and one leading "#" are
// dropped; the rest is read as a hexadecimal number of at most 32 bits (an
// optional "+" first) whose low three bytes are red, green and blue, the top
// byte ignored. Empty or unreadable text gives the default red, "#E53935".
// Pure; any thread.
QColor colorFromHex(QStringView text, double alpha = 1.0);

} // namespace ostrel::image
