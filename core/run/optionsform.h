#pragma once

#include "actions/optionfield.h"

#include <optional>

namespace ostrel::run {

// The rules behind the options window's controls, kept apart from the window
// so that they hold wherever the values come from: the starting values, how a
// number field reads and writes its text, and what "Apply" hands over.
class OptionsForm final {
public:
    OptionsForm() = delete;

    using Number = actions::OptionField::Number;

    // For each field in order: the remembered text under its id, else its
    // default. Holds exactly the fields' ids.
    static actions::ActionOptions initialValues(const QList<actions::OptionField> &fields,
                                                const actions::ActionOptions &remembered);

    // A field's text: its entry in `values`, else its default.
    static QString text(const actions::ActionOptions &values, const actions::OptionField &field);

    // A number written in the POSIX locale that fills the whole text (no
    // blanks around it) and is finite: 2.5, -3 and 1e3 are; "inf", "nan",
    // "2,5", "" and "5 px" are not.
    static std::optional<double> readNumber(QStringView text);
    // `value` kept inside the field's range. Tolerates a range declared the
    // wrong way round (the lower end wins).
    static double clamp(double value, const Number &range);
    // What a number field shows for its text: the number kept inside the
    // range, or the range's minimum when the text is no finite number.
    static double shownNumber(QStringView text, const Number &range);
    // What typing into a number field writes: nothing when the typed text is
    // no finite number (the field keeps its value), else the number kept
    // inside the range. Blanks around the typed text are ignored.
    static std::optional<double> typedNumber(QStringView typed, const Number &range);
    // One press of the stepper: the shown number moved by `steps` times the
    // step, kept inside the range.
    static double stepped(QStringView text, const Number &range, int steps);
    // A whole number that fits 64 bits as its digits ("85", "-3"), else with
    // two decimals in the POSIX locale ("2.50").
    static QString numberText(double value);

    // A toggle is on only for the text "1".
    static bool isOn(QStringView text) { return text == u"1"; }
    static QString toggleText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

    // What "Apply" hands over: `values` with every number field's text
    // replaced by the number the field shows, so a run never receives a
    // number outside its range or a text that is no number.
    static actions::ActionOptions applied(const QList<actions::OptionField> &fields,
                                          const actions::ActionOptions &values);
};

} // namespace ostrel::run
