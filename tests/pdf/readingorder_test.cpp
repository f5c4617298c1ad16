// Reading order of lines given as poppler lays them out: words left to right,
// characters in the order they were drawn, each with its box.

#include "pdf/readingorder.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ostrel::pdf;

namespace {

constexpr double lineHeight = 26;

// Room a character takes: marks none, others a width of their own.
double widthOf(QChar c)
{
    return c.category() == QChar::Mark_NonSpacing ? 0 : 8 + (c.unicode() % 11) * 0.4;
}

// A line as it is seen from the left: words split at spaces, every word
// drawn from the left, characters side by side.
PlacedLine lineAsSeen(const QString &seen, double top)
{
    PlacedLine line;
    double x = 36;
    for (const QString &text : seen.split(u' ')) {
        PlacedWord word;
        for (const QChar c : text) {
            word.chars.append({ QString(c), QRectF(x, top, widthOf(c), lineHeight) });
            x += widthOf(c);
        }
        word.spaceAfter = true;
        x += 5;
        line.append(word);
    }
    line.last().spaceAfter = false;
    return line;
}

QList<PlacedLine> pageAsSeen(const QStringList &lines)
{
    QList<PlacedLine> page;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        page.append(lineAsSeen(lines[i], 40 + 40 * double(i)));
    }
    return page;
}

// One word of single characters at the given places (left edge, width).
PlacedWord wordAt(const QList<std::pair<QString, QRectF>> &chars, bool spaceAfter = false)
{
    PlacedWord word;
    for (const auto &[text, box] : chars) {
        word.chars.append({ text, box });
    }
    word.spaceAfter = spaceAfter;
    return word;
}

QRectF box(double left, double width, double top = 40)
{
    return QRectF(left, top, width, lineHeight);
}

} // namespace

TEST(ReadingOrder, ReadsLinesSeenFromTheLeftAsTheyAreRead)
{
    struct Case {
        const char *what;
        QStringList seen; // each line as it is seen from the left
        QString read;
    };
    const Case cases[] = {
        { "a word drawn from the left, its mark before the letter it sits on",
          { QStringLiteral("يبيبَح") },
          QStringLiteral("حَبيبي") },
        { "a number between Arabic words, the spaces on either side of it",
          { QStringLiteral("رالود 250 رعسلا") },
          QStringLiteral("السعر 250 دولار") },
        { "a Latin word after an Arabic one", { QStringLiteral("Word ةملك") }, QStringLiteral("كلمة Word") },
        { "Latin words together, their spaces with them, on an Arabic page",
          { QStringLiteral("ةيبرعلا ةغللاب"), QStringLiteral("Microsoft Word مدختسا") },
          QStringLiteral("باللغة العربية\nاستخدم Microsoft Word\n") },
        { "the same line on an English page",
          { QStringLiteral("In English"), QStringLiteral("Microsoft Word مدختسا") },
          QStringLiteral("In English\nMicrosoft Word استخدم\n") },
        { "a time and a percentage stay whole numbers",
          { QStringLiteral("30% و 10:30 ةعاسلا") },
          QStringLiteral("الساعة 10:30 و 30%") },
        { "two numbers apart read right to left",
          { QStringLiteral("300 250 ماقرأ") },
          QStringLiteral("أرقام 250 300") },
        { "Arabic-Indic digits read left to right", { QStringLiteral("١٢٣ مقر") }, QStringLiteral("رقم ١٢٣") },
        { "an English line with an Arabic word on an Arabic page",
          { QStringLiteral("ابحرم ابحرم"), QStringLiteral("An مالس word") },
          QStringLiteral("مرحبا مرحبا\nAn سلام word\n") },
        { "an Arabic line with a number on an English page",
          { QStringLiteral("The quick brown fox"), QStringLiteral("Price: رالود 250 رعسلا") },
          QStringLiteral("The quick brown fox\nPrice: السعر 250 دولار\n") },
        { "a Latin letter with a combining accent", { QStringLiteral("cafe\u0301") }, QStringLiteral("cafe\u0301") },
        { "lines keep their order",
          { QStringLiteral("لوأ رطس"), QStringLiteral("ناث رطس"), QStringLiteral("ثلاث رطس") },
          QStringLiteral("سطر أول\nسطر ثان\nسطر ثالث\n") },
        { "presentation forms stay as they are", { QStringLiteral("ﻲﺒﻴﺒﺣ") }, QStringLiteral("ﺣﺒﻴﺒﻲ") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReadingOrder::text(pageAsSeen(c.seen)), c.read) << c.what;
    }
}

TEST(ReadingOrder, KeepsMarksAfterTheLettersTheySitOn)
{
    // Drawn from the right letter by letter, as a producer that writes
    // reading order does: poppler makes a word of each letter and the marks
    // drawn after it.
    const PlacedLine fromTheRight {
        wordAt({ { QStringLiteral("ي"), box(36, 8) } }),
        wordAt({ { QStringLiteral("ب"), box(44, 8) } }),
        wordAt({ { QStringLiteral("ي"), box(52, 8) } }),
        wordAt({ { QStringLiteral("ب"), box(60, 8) } }),
        wordAt({ { QStringLiteral("ح"), box(68, 10) }, { QStringLiteral("\u064e"), box(78, 0) } }),
    };
    EXPECT_EQ(ReadingOrder::text({ fromTheRight }), u"حَبيبي");

    // A one-letter word drawn from the left, its mark first.
    const PlacedLine conjunction {
        wordAt({ { QStringLiteral("\u064e"), box(36, 0) }, { QStringLiteral("و"), box(36, 8) } }),
    };
    EXPECT_EQ(ReadingOrder::text({ conjunction }), u"وَ");

    // A shadda and a fatha together, drawn before their letter.
    const PlacedLine twoMarks { wordAt({ { QStringLiteral("د"), box(36, 8) },
                                         { QStringLiteral("\u064e"), box(44, 0) },
                                         { QStringLiteral("\u0651"), box(44, 0) },
                                         { QStringLiteral("م"), box(44, 9) } }) };
    EXPECT_EQ(ReadingOrder::text({ twoMarks }), u"م\u064e\u0651د");

    // A raised fatha that poppler put on a line of its own, over the ح.
    const PlacedLine letters {
        wordAt({ { QStringLiteral("ي"), box(36, 8) } }),
        wordAt({ { QStringLiteral("ب"), box(44, 8) } }),
        wordAt({ { QStringLiteral("ح"), box(52, 12) } }),
    };
    const PlacedLine raised { wordAt({ { QStringLiteral("\u064e"), box(58, 0, 37) } }) };
    EXPECT_EQ(ReadingOrder::text({ letters, raised }), u"حَبي");
}

TEST(ReadingOrder, KeepsTheTextOfALamAlefGlyph)
{
    // A lam-alef glyph 11 points wide whose text is the pair: poppler gives
    // each character half of it.
    const auto dollar = [](double alefWidth) {
        return PlacedLine { wordAt({ { QStringLiteral("ر"), box(36, 9) },
                                     { QStringLiteral("ل"), box(45, 5.5) },
                                     { QStringLiteral("ا"), box(50.5, alefWidth) },
                                     { QStringLiteral("و"), box(50.5 + alefWidth, 9.5) },
                                     { QStringLiteral("د"), box(60 + alefWidth, 8.5) } }) };
    };
    EXPECT_EQ(ReadingOrder::text({ dollar(5.5) }), u"دولار");
    // The same with a kerning step after the glyph.
    EXPECT_EQ(ReadingOrder::text({ dollar(5.4) }), u"دولار");
    // A lam and an alef drawn apart, as in the article: seen in that order
    // they read alef first.
    EXPECT_EQ(ReadingOrder::text({ dollar(4.6) }), u"دوالر");
    // In a fixed-width font every letter is as wide as the lam and alef.
    const PlacedLine fixed { wordAt({ { QStringLiteral("ر"), box(36, 6) },
                                      { QStringLiteral("ع"), box(42, 6) },
                                      { QStringLiteral("س"), box(48, 6) },
                                      { QStringLiteral("ل"), box(54, 6) },
                                      { QStringLiteral("ا"), box(60, 6) } }) };
    EXPECT_EQ(ReadingOrder::text({ fixed }), u"السعر");
}
