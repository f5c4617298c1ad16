/*
 * Checks how OptionsForm turns option texts into the values a form shows, steps and hands back.
 * Most tests share a range of 10 to 100 in steps of 5, and some a list with one field of each
 * kind. Stored texts are read strictly and fall back to the minimum when they are no finite
 * number, while typed input that is no number is rejected, so the caller can keep what it had.
 */
#include "run/optionsform.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace ostrel::run;
using ostrel::actions::ActionOptions;
using ostrel::actions::OptionField;

namespace {

const OptionField::Number tenToHundred { 10, 100, 5 };

QList<OptionField> fields()
{
    return {
        OptionField(u"size"_s, u"tool.resize.size"_s,
                    OptionField::choice({ { u"half"_s, u"tool.resize.half"_s }, { u"custom"_s, u"tool.resize.custom"_s } }),
                    u"half"_s),
        OptionField(u"long"_s, u"tool.resize.customLong"_s, OptionField::number(10, 100, 5), u"50"_s,
                    std::make_pair(u"size"_s, u"custom"_s)),
        OptionField(u"text"_s, u"tool.watermark.text"_s, OptionField::text(u"tool.watermark.placeholder"_s), u""_s),
        OptionField(u"strip"_s, u"tool.stripMetadata"_s, OptionField::toggle(), u"1"_s),
    };
}

} // namespace

TEST(OptionsForm, InitialValuesTakeRememberedTextsAndDropStrangers)
{
    // The remembered 85 replaces the default 50 of long, and other matches no field, so it is
    // dropped. The remaining fields take their defaults.
    const ActionOptions values = OptionsForm::initialValues(fields(), { { u"long"_s, u"85"_s }, { u"other"_s, u"x"_s } });
    EXPECT_EQ(values,
              (ActionOptions { { u"size"_s, u"half"_s }, { u"long"_s, u"85"_s }, { u"text"_s, u""_s }, { u"strip"_s, u"1"_s } }));
    EXPECT_EQ(OptionsForm::initialValues(fields(), {}),
              (ActionOptions { { u"size"_s, u"half"_s }, { u"long"_s, u"50"_s }, { u"text"_s, u""_s }, { u"strip"_s, u"1"_s } }));
}

TEST(OptionsForm, ReadsOnlyWholeFinitePosixNumbers)
{
    struct Case {
        QString text;
        std::optional<double> number;
    };
    // An empty optional means the text is rejected. 1e400 has the right form but overflows a
    // double, and a decimal comma, surrounding spaces, a unit, a non-Latin digit or a hex prefix
    // each spoil the whole text.
    const QList<Case> cases {
        { u"2.5"_s, 2.5 }, { u"-3"_s, -3 },        { u"1e3"_s, 1000 },        { u"85"_s, 85 },
        { u"inf"_s, {} },  { u"-inf"_s, {} },      { u"nan"_s, {} },          { u"infinity"_s, {} },
        { u"1e400"_s, {} }, { u"2,5"_s, {} },      { u""_s, {} },             { u" 5"_s, {} },
        { u"5 "_s, {} },   { u"5px"_s, {} },       { u"٥"_s, {} },            { u"0x10"_s, {} },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OptionsForm::readNumber(c.text), c.number) << c.text.toStdString();
    }
}

TEST(OptionsForm, NumbersShowInsideTheRange)
{
    EXPECT_EQ(OptionsForm::shownNumber(u"85", tenToHundred), 85);
    EXPECT_EQ(OptionsForm::shownNumber(u"500", tenToHundred), 100);
    // -4 is a valid number below the range, so it is clamped; the cases after it reach the same 10
    // as a fallback.
    EXPECT_EQ(OptionsForm::shownNumber(u"-4", tenToHundred), 10);
    // Not a number, or not a finite one: the minimum.
    EXPECT_EQ(OptionsForm::shownNumber(u"big", tenToHundred), 10);
    EXPECT_EQ(OptionsForm::shownNumber(u"inf", tenToHundred), 10);
    EXPECT_EQ(OptionsForm::shownNumber(u"nan", tenToHundred), 10);
}

TEST(OptionsForm, TypedNumbersAreClampedAndNonNumbersRejected)
{
    EXPECT_EQ(OptionsForm::typedNumber(u"250", tenToHundred), 100);
    EXPECT_EQ(OptionsForm::typedNumber(u"2", tenToHundred), 10);
    // Typed text is trimmed first, unlike in readNumber, which rejects a leading or trailing
    // space. The result is not rounded to the step either: 42 stays 42 although the step is 5.
    EXPECT_EQ(OptionsForm::typedNumber(u" 42 ", tenToHundred), 42);
    EXPECT_EQ(OptionsForm::typedNumber(u"2.5", OptionField::Number { 0, 10, 0.5 }), 2.5);
    for (const char16_t *typed : { u"inf", u"-inf", u"nan", u"1e999", u"abc", u"" }) {
        EXPECT_FALSE(OptionsForm::typedNumber(typed, tenToHundred)) << QString::fromUtf16(typed).toStdString();
    }
}

TEST(OptionsForm, StepperStepsInsideTheRange)
{
    EXPECT_EQ(OptionsForm::numberText(OptionsForm::stepped(u"85", tenToHundred, 1)), u"90"_s);
    // 98 + 5 is 103, which is cut back to 100; in the next case 12 - 5 is 7, which is raised to
    // 10.
    EXPECT_EQ(OptionsForm::numberText(OptionsForm::stepped(u"98", tenToHundred, 1)), u"100"_s);
    EXPECT_EQ(OptionsForm::numberText(OptionsForm::stepped(u"12", tenToHundred, -1)), u"10"_s);
    // Unreadable text counts as the minimum before the step is added: 10 + 5 gives 15.
    EXPECT_EQ(OptionsForm::numberText(OptionsForm::stepped(u"junk", tenToHundred, 1)), u"15"_s);
}

TEST(OptionsForm, NumbersAreWrittenAsWholeDigitsOrTwoDecimals)
{
    EXPECT_EQ(OptionsForm::numberText(85.0), u"85"_s);
    EXPECT_EQ(OptionsForm::numberText(-3.0), u"-3"_s);
    EXPECT_EQ(OptionsForm::numberText(2.5), u"2.50"_s);
    EXPECT_EQ(OptionsForm::numberText(0.5), u"0.50"_s);
    // 1e30 has no exact double, so the digits are those of the nearest one. Although the value is
    // whole, it is written with decimals, so the whole-digit form does not extend to numbers this
    // large.
    EXPECT_EQ(OptionsForm::numberText(1e30), u"1000000000000000019884624838656.00"_s);
}

TEST(OptionsForm, ApplyHandsOverNumbersInsideTheirRange)
{
    // long holds a text that is not finite, so it becomes the minimum. The 12 and true sit in a
    // text and a toggle field and must pass through as they are.
    const ActionOptions values { { u"size"_s, u"half"_s }, { u"long"_s, u"inf"_s }, { u"text"_s, u"12"_s }, { u"strip"_s, u"true"_s } };
    const ActionOptions applied = OptionsForm::applied(fields(), values);
    EXPECT_EQ(applied.value(u"long"_s), u"10"_s);
    // Only number fields are touched.
    EXPECT_EQ(applied.value(u"text"_s), u"12"_s);
    EXPECT_EQ(applied.value(u"strip"_s), u"true"_s);
    // 1e5 reads as 100000 and is clamped to the maximum, written as plain digits.
    EXPECT_EQ(OptionsForm::applied(fields(), { { u"long"_s, u"1e5"_s } }).value(u"long"_s), u"100"_s);
    EXPECT_EQ(OptionsForm::applied(fields(), { { u"long"_s, u"85"_s } }).value(u"long"_s), u"85"_s);
}

TEST(OptionsForm, TogglesAreOnOnlyForOne)
{
    EXPECT_TRUE(OptionsForm::isOn(u"1"));
    EXPECT_FALSE(OptionsForm::isOn(u"true"));
    EXPECT_FALSE(OptionsForm::isOn(u"0"));
    EXPECT_EQ(OptionsForm::toggleText(true), u"1"_s);
    EXPECT_EQ(OptionsForm::toggleText(false), u"0"_s);
}

TEST(OptionsForm, AReversedRangeStillGivesAFiniteNumber)
{
    // The minimum lies above the maximum, bounds for which std::clamp is undefined. The expected
    // result is the minimum, so 50 gives 100.
    const OptionField::Number reversed { 100, 10, 5 };
    EXPECT_EQ(OptionsForm::shownNumber(u"50", reversed), 100);
}
