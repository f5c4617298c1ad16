#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace ostrel::foundation {

// One argument of a printf-style text: a text, a whole number or a real number.
using FormatArg = std::variant<QString, qint64, double>;
using FormatArgs = QList<FormatArg>;

// Formats `format` with `args` the way the POSIX locale does, whatever the
// process locale: Western digits, "." as the decimal point, no grouping.
// Understands "%@" (any argument as text), "%d"/"%i"/"%u"/"%ld"/"%lld"/"%zd",
// "%x"/"%X", "%f"/"%e"/"%g" with width, precision and the flags "-", "0", "+",
// " ", positional "%1$@", "%s" and "%%". A missing argument formats as empty
// text; unused arguments are ignored; an unknown conversion is copied as is.
QString posixFormat(QStringView format, const FormatArgs &args);
// The same, with `filled` applied to the text of every filled placeholder.
QString posixFormat(QStringView format, const FormatArgs &args, const std::function<QString(const QString &)> &filled);

// A number as the options dictionary and file names write it: its decimal
// digits when whole, else with two decimals ("%.2f"), in the POSIX locale.
QString formatOptionNumber(double value);

// "%.Nf" in the POSIX locale.
QString formatFixed(double value, int decimals);

// Reads a decimal number written in the POSIX locale (leading and trailing
// white space allowed). Returns false for anything else, and for infinities
// and NaN.
bool parsePosixNumber(QStringView text, double *value);

// Reads a whole decimal number: an optional "+" or "-", then ASCII digits
// only (no blanks), within 64 bits. None for anything else.
std::optional<qint64> parseWholeNumber(QStringView text);

// `text` without the blanks around it: spaces and tabs, the POSIX locale's
// blank characters. Line breaks and other white space stay.
QStringView trimmedBlanks(QStringView text);

} // namespace ostrel::foundation
