/*
 * Expands printf-style formats with typed arguments, and converts between numbers and text without
 * regard to the locale. `posixFormat` parses each directive into a `Spec`, coerces its argument to
 * the type the conversion wants, pads the result and appends it, through the caller's `filled`
 * when there is one. Directives that are unknown or cut off are copied as they stand. The number
 * parsers at the end accept a text only as a whole, and `parsePosixNumber` also serves text
 * arguments of real conversions.
 */
#include "posixformat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ostrel::foundation {
namespace {

// One parsed directive. A precision of -1 means none was given, which differs from 0: "%f" prints
// six decimals, "%.f" none.
struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    int precision = -1;
    QChar conversion;
};

QString argAsText(const FormatArg &arg)
{
    if (const auto *text = std::get_if<QString>(&arg)) {
        return *text;
    }
    if (const auto *whole = std::get_if<qint64>(&arg)) {
        return QString::number(*whole);
    }
    const double real = std::get<double>(arg);
    // Shortest text that reads back as the same number.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, real);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Reals are cut towards zero (2.9 gives 2, -2.9 gives -2), and NaN and infinities give 0 because
// casting them is undefined. Text that is not wholly a number, such as "12abc", also gives 0.
qint64 argAsInteger(const FormatArg &arg)
{
    if (const auto *whole = std::get_if<qint64>(&arg)) {
        return *whole;
    }
    if (const auto *real = std::get_if<double>(&arg)) {
        if (!std::isfinite(*real)) {
            return 0;
        }
        return static_cast<qint64>(*real);
    }
    return std::get<QString>(arg).trimmed().toLongLong();
}

double argAsReal(const FormatArg &arg)
{
    if (const auto *real = std::get_if<double>(&arg)) {
        return *real;
    }
    if (const auto *whole = std::get_if<qint64>(&arg)) {
        return static_cast<double>(*whole);
    }
    // Stays 0 when the text is no number, since `parsePosixNumber` writes only on success.
    double value = 0;
    parsePosixNumber(std::get<QString>(arg), &value);
    return value;
}

QString realText(double value, QChar conversion, int precision)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    std::chars_format format = std::chars_format::fixed;
    const char lower = static_cast<char>(conversion.toLower().toLatin1());
    if (lower == 'e') {
        format = std::chars_format::scientific;
    } else if (lower == 'g') {
        format = std::chars_format::general;
    }
    std::string buffer(512, '\0');
    const int digits = precision < 0 ? 6 : precision;
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, digits);
    // Large values with many digits outgrow the buffer: 1e308 in fixed form with 300 decimals
    // needs 610 characters. Qt then formats the number, always in fixed form.
    if (result.ec != std::errc()) {
        return QString::number(value, 'f', digits);
    }
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (conversion.isUpper()) {
        text = text.toUpper();
    }
    return text;
}

QString pad(QString body, const Spec &spec, bool numeric)
{
    // The sign is added before the width is measured, so it counts towards it: 5 with "%+4d" gives
    // two spaces and "+5".
    if (numeric && !body.startsWith(u'-')) {
        if (spec.plus) {
            body.prepend(u'+');
        } else if (spec.space) {
            body.prepend(u' ');
        }
    }
    const qsizetype missing = spec.width - body.size();
    if (missing <= 0) {
        return body;
    }
    // Left alignment is tested first and so overrides zero padding, as in printf.
    if (spec.leftAlign) {
        return body + QString(missing, u' ');
    }
    if (spec.zeroPad && numeric) {
        // Zeros go between the sign and the digits: -5 with "%05d" gives "-0005".
        const qsizetype signLength = (body.startsWith(u'-') || body.startsWith(u'+') || body.startsWith(u' ')) ? 1 : 0;
        return body.left(signLength) + QString(missing, u'0') + body.mid(signLength);
    }
    return QString(missing, u' ') + body;
}

} // namespace

QString posixFormat(QStringView format, const FormatArgs &args)
{
    return posixFormat(format, args, {});
}

// `filled` receives each argument's text after padding, and what it returns is appended without
// being measured again. Literal text, "%%" and copied directives do not pass through it.
QString posixFormat(QStringView format, const FormatArgs &args, const std::function<QString(const QString &)> &filled)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype nextArg = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out.append(c);
            continue;
        }
        const qsizetype start = i;
        if (i + 1 >= n) {
            out.append(c);
            break;
        }
        if (format[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Positional argument "%N$".
        qsizetype position = -1;
        {
            // Digits here may be a position or the start of flags and width, so `j` moves only
            // once a "$" confirms a position. "%2$s" selects index 1, while the "05" of "%05d" is
            // read again below as a flag and a width.
            qsizetype k = j;
            int number = 0;
            while (k < n && format[k].isDigit()) {
                number = number * 10 + format[k].digitValue();
                ++k;
            }
            if (k > j && k < n && format[k] == u'$' && number > 0) {
                position = number - 1;
                j = k + 1;
            }
        }
        Spec spec;
        for (; j < n; ++j) {
            const QChar f = format[j];
            if (f == u'-') {
                spec.leftAlign = true;
            } else if (f == u'0') {
                spec.zeroPad = true;
            } else if (f == u'+') {
                spec.plus = true;
            } else if (f == u' ') {
                spec.space = true;
            } else if (f == u'#' || f == u'\'') {
                // accepted, no effect
            } else {
                break;
            }
        }
        while (j < n && format[j].isDigit()) {
            // Clamping at every digit keeps the product small, so a long run of digits can neither
            // overflow nor ask for huge padding.
            spec.width = std::min(spec.width * 10 + format[j].digitValue(), 4096);
            ++j;
        }
        if (j < n && format[j] == u'.') {
            ++j;
            spec.precision = 0;
            while (j < n && format[j].isDigit()) {
                spec.precision = std::min(spec.precision * 10 + format[j].digitValue(), 300);
                ++j;
            }
        }
        // Length modifiers are skipped because the argument already carries its own type.
        while (j < n && (format[j] == u'l' || format[j] == u'h' || format[j] == u'q' || format[j] == u'z'
                         || format[j] == u'j' || format[j] == u't' || format[j] == u'L')) {
            ++j;
        }
        if (j >= n) {
            out.append(format.mid(start));
            break;
        }
        spec.conversion = format[j];
        // A character outside Latin-1 becomes 0 here and so falls among the unknown conversions.
        const char conv = static_cast<char>(spec.conversion.toLatin1());
        const bool known = conv == '@' || conv == 's' || conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x'
            || conv == 'X' || conv == 'f' || conv == 'F' || conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G';
        if (!known) {
            // An unknown directive takes no argument, so the following ones keep their places.
            out.append(format.mid(start, j - start + 1));
            i = j;
            continue;
        }
        // A position leaves `nextArg` alone: in "%2$s %s" the second directive still takes the
        // first argument.
        const qsizetype index = position >= 0 ? position : nextArg++;
        const FormatArg empty = QString();
        const FormatArg &arg = index < args.size() ? args[index] : empty;
        QString body;
        bool numeric = false;
        switch (conv) {
        case '@':
        case 's':
            body = argAsText(arg);
            // Precision shortens "%s" but not "%@", and counts UTF-16 units.
            if (spec.precision >= 0 && conv == 's') {
                body.truncate(spec.precision);
            }
            break;
        case 'd':
        case 'i':
        case 'u':
            // A missing argument gives an empty body instead of the 0 that coercing the empty text
            // would yield.
            body = index < args.size() ? QString::number(argAsInteger(arg)) : QString();
            numeric = true;
            break;
        case 'x':
        case 'X':
            // The unsigned cast prints negative numbers in two's complement: -1 gives sixteen "f".
            body = index < args.size() ? QString::number(static_cast<quint64>(argAsInteger(arg)), 16) : QString();
            if (conv == 'X') {
                body = body.toUpper();
            }
            numeric = true;
            break;
        default:
            body = index < args.size() ? realText(argAsReal(arg), spec.conversion, spec.precision) : QString();
            numeric = true;
            break;
        }
        // An empty body is not padded as a number, so a missing argument for "%05d" gives five
        // spaces, with no zeros or sign.
        const QString text = pad(body, spec, numeric && !body.isEmpty());
        out.append(filled ? filled(text) : text);
        i = j;
    }
    return out;
}

QString formatFixed(double value, int decimals)
{
    return realText(value, u'f', decimals);
}

QString formatOptionNumber(double value)
{
    // Below 9.0e15 a double holds whole numbers exactly and the cast fits, so 3.0 gives "3" while
    // 2.5 goes on to give "2.50".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return formatFixed(value, 2);
}

// Strips only spaces and tabs, so line breaks stay. The result is a view into the caller's text
// and must not outlive it.
QStringView trimmedBlanks(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front())) {
        text = text.mid(1);
    }
    while (!text.isEmpty() && blank(text.back())) {
        text.chop(1);
    }
    return text;
}

bool parsePosixNumber(QStringView text, double *value)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) {
        return false;
    }
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // `from_chars` does not accept a leading plus, so it is stepped over.
    if (*begin == '+') {
        ++begin;
    }
    double parsed = 0;
    const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
    // The number must reach the end of the text: "12px" and "0x10" fail, as do "inf" and "nan". On
    // failure `*value` is left untouched.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

// Takes ASCII digits with an optional sign and trims nothing: " 5", "+" and the empty text give no
// value.
std::optional<qint64> parseWholeNumber(QStringView text)
{
    bool negative = false;
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        ++i;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range is one larger.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Tests whether the next step would pass `lowest` before taking it. With
        // -922337203685477580 so far, a digit 8 lands exactly on `lowest`, while for 9 the bound
        // rounds to -922337203685477579 and the text is refused.
        if (value < (lowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // `lowest` has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus.
        if (value == lowest) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

} // namespace ostrel::foundation
