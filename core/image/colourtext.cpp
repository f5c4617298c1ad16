/*
 * Turns a colour text into a QColor in two steps: colorFromHex() strips blanks and the "#", and
 * hexNumber() reads the remaining digits or reports failure, which selects the default colour.
 */
#include "colourtext.h"

#include "foundation/posixformat.h"

#include <algorithm>
#include <optional>

namespace ostrel::image {
namespace {

constexpr quint32 fallbackColour = 0xE53935;

std::optional<quint32> hexNumber(QStringView digits)
{
    if (digits.startsWith(u'+')) {
        digits = digits.mid(1);
    }
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (QChar c : digits) {
        int digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c.unicode() - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c.unicode() - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c.unicode() - u'A' + 10;
        } else {
            return std::nullopt;
        }
        // Tested after every digit, so the 64-bit value cannot overflow however long the text is.
        // Leading zeros do not count towards the limit.
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return quint32(value);
}

} // namespace

QColor colorFromHex(QStringView text, double alpha)
{
    text = foundation::trimmedBlanks(text);
    if (text.startsWith(u'#')) {
        text = text.mid(1);
    }
    const quint32 value = hexNumber(text).value_or(fallbackColour);
    // Short forms are not expanded: "#FFF" is the number 0x000FFF, so red 0, green 15 and blue
    // 255.
    QColor colour(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

} // namespace ostrel::image
