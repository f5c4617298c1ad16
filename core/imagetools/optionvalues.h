#pragma once

#include "actions/optionfield.h"

#include <optional>

namespace ostrel::imagetools {

// Strict readings of option texts: the whole text must be the number, with
// no surrounding spaces, in the C locale's form. Anything else is
// unreadable and the caller falls back to its default.
class OptionValues final {
public:
    OptionValues() = delete;

    // A finite floating-point number ("12", "12.5", "1e3", "-3").
    static std::optional<double> number(const QString &text);
    // An optional sign followed by decimal digits only, within int's range.
    static std::optional<int> wholeNumber(const QString &text);
    // The option's text, or `fallback` when it is absent.
    static QString text(const actions::ActionOptions &options, const QString &id, const QString &fallback = {});
};

} // namespace ostrel::imagetools
