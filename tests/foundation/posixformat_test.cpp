/*
 * Compares formatted text with a table of expected results, repeats a few conversions under
 * several process locales, and ends with texts that must or must not parse as numbers. One loop
 * runs the table, so a new case needs only a new row.
 */
#include "foundation/posixformat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

using namespace ostrel::foundation;

TEST(PosixFormat, Conversions)
{
    struct Case {
        const char16_t *format;
        FormatArgs args;
        const char16_t *expected;
    };
    // A missing argument prints as nothing, so "%@%%" with an empty list gives "%", while "%k" is
    // kept as written. A percent sign inside an argument is not read as a format again.
    const Case cases[] = {
        { u"%@%%", { QStringLiteral("42") }, u"42%" },
        { u"%@%%", {}, u"%" },
        { u"Saved %d files", { qint64(3) }, u"Saved 3 files" },
        { u"%@ of %@", { QStringLiteral("1"), QStringLiteral("9") }, u"1 of 9" },
        { u"%2$@ then %1$@", { QStringLiteral("a"), QStringLiteral("b") }, u"b then a" },
        { u"%.5f,%.5f", { 0.25, 1.0 / 3.0 }, u"0.25000,0.33333" },
        { u"%03d|%-3d|%+d", { qint64(7), qint64(7), qint64(7) }, u"007|7  |+7" },
        { u"%x %X", { qint64(255), qint64(255) }, u"ff FF" },
        { u"%@", { qint64(12345678) }, u"12345678" },
        { u"%d", { QStringLiteral(" 12 ") }, u"12" },
        { u"100%", {}, u"100%" },
        { u"%k stays", { QStringLiteral("x") }, u"%k stays" },
        { u"“%@”", { QStringLiteral("50% off.png") }, u"“50% off.png”" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(posixFormat(QStringView(c.format), c.args), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
    }
}

TEST(PosixFormat, IgnoresTheProcessLocale)
{
    // A later setlocale call may overwrite the returned storage, so the name is copied before the
    // loop changes the locale.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    for (const char *locale : { "de_DE.UTF-8", "ar_EG.UTF-8", "C" }) {
        std::setlocale(LC_ALL, locale);
        EXPECT_EQ(posixFormat(u"%.2f", { 1234.5 }), QStringLiteral("1234.50"));
        EXPECT_EQ(formatOptionNumber(0.5), QStringLiteral("0.50"));
        EXPECT_EQ(formatOptionNumber(12), QStringLiteral("12"));
        double value = 0;
        EXPECT_TRUE(parsePosixNumber(u" 3.25 ", &value));
        EXPECT_DOUBLE_EQ(value, 3.25);
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(PosixFormat, ParseRejectsWhatIsNotAFiniteNumber)
{
    double value = 0;
    // 1e999 lies above the largest double, about 1.8e308, and "12px" is a number only at its
    // start.
    for (const char16_t *text : { u"", u"abc", u"inf", u"nan", u"1e999", u"3,5", u"12px" }) {
        EXPECT_FALSE(parsePosixNumber(QStringView(text), &value)) << QString::fromUtf16(text).toStdString();
    }
    EXPECT_TRUE(parsePosixNumber(u"-2", &value));
    EXPECT_EQ(value, -2);
}
