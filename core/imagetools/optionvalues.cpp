/*
 * Turns option texts into numbers, giving no value for anything malformed or out of range so that
 * callers can apply their own default. A separate lookup supplies the text itself.
 */
#include "optionvalues.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace ostrel::imagetools {

std::optional<double> OptionValues::number(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'0' && u <= u'9') || u == u'.' || u == u'e' || u == u'E' || u == u'+' || u == u'-';
        if (!allowed) {
            return std::nullopt; // spaces, hexadecimal, "inf" and "nan" included
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> OptionValues::wholeNumber(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        i = 1;
    }
    // Catches both an empty text and a lone sign.
    if (i >= text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (u - u'0');
        // Allows one more than the largest int because -2147483648 has that magnitude. Stopping
        // here also keeps the sum from overflowing on long digit strings.
        if (value > qint64(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (text[0] == u'-') {
        value = -value;
    }
    // Rejects 2147483648 without a minus sign, which the loop let through.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return int(value);
}

QString OptionValues::text(const actions::ActionOptions &options, const QString &id, const QString &fallback)
{
    const auto it = options.constFind(id);
    // An option that is present but empty returns its empty text, not the fallback.
    return it == options.constEnd() ? fallback : *it;
}

} // namespace ostrel::imagetools
