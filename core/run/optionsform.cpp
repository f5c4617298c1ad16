/*
 * Turns option texts into valid field values and back. Text is read strictly by `readNumber`, kept
 * in range by `clamp` and written by `numberText`; `applied` chains these for each number field.
 * Nothing is stored between calls.
 */
#include "optionsform.h"

#include "foundation/posixformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::run {

using actions::ActionOptions;
using actions::OptionField;

ActionOptions OptionsForm::initialValues(const QList<OptionField> &fields, const ActionOptions &remembered)
{
    ActionOptions values;
    for (const OptionField &field : fields) {
        const auto found = remembered.constFind(field.id());
        values.insert(field.id(), found != remembered.constEnd() ? *found : field.defaultValue());
    }
    return values;
}

QString OptionsForm::text(const ActionOptions &values, const OptionField &field)
{
    return values.value(field.id(), field.defaultValue());
}

std::optional<double> OptionsForm::readNumber(QStringView text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
        return std::nullopt;
    }
    double value = 0;
    if (!foundation::parsePosixNumber(text, &value) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double OptionsForm::clamp(double value, const Number &range)
{
    // The minimum is applied last, so it wins in a reversed range: 7 with min 10 and max 5 becomes
    // 5, then 10.
    return std::max(std::min(value, range.max), range.min);
}

double OptionsForm::shownNumber(QStringView text, const Number &range)
{
    if (const auto value = readNumber(text)) {
        return clamp(*value, range);
    }
    return range.min;
}

std::optional<double> OptionsForm::typedNumber(QStringView typed, const Number &range)
{
    const auto value = readNumber(typed.trimmed());
    if (!value) {
        return std::nullopt;
    }
    return clamp(*value, range);
}

double OptionsForm::stepped(QStringView text, const Number &range, int steps)
{
    // A step that is not finite counts as 0, since infinity times zero steps would give NaN. With
    // range 0 to 100 and step 5, one step up from "98" gives 103, kept to 100.
    const double step = std::isfinite(range.step) ? range.step : 0;
    return clamp(shownNumber(text, range) + step * steps, range);
}

QString OptionsForm::numberText(double value)
{
    // 2^63 is exact as a double; every whole value below it fits an int64.
    constexpr double limit = 9223372036854775808.0;
    // The upper bound is exclusive because 2^63 itself would overflow the cast, while -2^63 fits.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -limit && value < limit) {
        return QString::number(static_cast<qint64>(value));
    }
    return foundation::formatFixed(value, 2);
}

ActionOptions OptionsForm::applied(const QList<OptionField> &fields, const ActionOptions &values)
{
    // Starts from a copy, so other fields and unknown keys pass through unchanged. In a range of 0
    // to 100, "500" becomes "100" and "abc" becomes "0".
    ActionOptions result = values;
    for (const OptionField &field : fields) {
        if (const auto *range = std::get_if<OptionField::Number>(&field.kind())) {
            result.insert(field.id(), numberText(shownNumber(text(values, field), *range)));
        }
    }
    return result;
}

} // namespace ostrel::run
