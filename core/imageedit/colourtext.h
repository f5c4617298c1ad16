#pragma once

#include <QColor>
#include <QStringView>

namespace ostrel::imageedit {

// The colour of a colour text ("#" and six hexadecimal digits for red, green
// and blue), with the given alpha (0 to 1). Spaces and tabs around the text
// (not line breaks) and one leading "#" are dropped; the rest is read as a
// hexadecimal number of at most 32 bits (an optional "+" first) whose low
// three bytes are red, green and blue, the top byte ignored. Empty or
// unreadable text gives the editors' default red, "#E53935". Pure; any thread.
QColor colorFromHex(QStringView text, double alpha = 1.0);

} // namespace ostrel::imageedit
