#include "colourtext.h"

#include <algorithm>

namespace ostrel::image {

namespace {

constexpr QRgb kFallback = 0xE53935;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QColor colorFromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    QStringView digits = text.sliced(begin, end - begin);
    if (digits.startsWith(u'#')) {
        digits = digits.sliced(1);
    }
    quint32 value = kFallback;
    if (!digits.isEmpty()) {
        bool hex = true;
        quint64 parsed = 0;
        for (QChar c : digits) {
            const int digit = hexDigit(c);
            parsed = (parsed << 4) | quint64(std::max(digit, 0));
            if (digit < 0 || parsed > 0xFFFFFFFFu) {
                hex = false;
                break;
            }
        }
        if (hex) {
            value = quint32(parsed);
        }
    }
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace ostrel::image
