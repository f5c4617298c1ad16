// Reading order of rows given as poppler lays them out (words left to
// right, characters in the order they were drawn, each with its box) and of
// the glyphs the page draws (pen positions in drawing order).

#include "pdf/readingorder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel::pdf;

namespace {

constexpr double lineHeight = 26;
constexpr double baseline = 20; // below a box's top

// Room a character takes: marks none, others a width of their own.
double widthOf(QChar c)
{
    return c.category() == QChar::Mark_NonSpacing ? 0 : 8 + (c.unicode() % 11) * 0.4;
}

// A page drawn by a producer: poppler's lines and the glyphs' pen positions
// in the order the producer drew them.
struct Page {
    QList<PlacedLine> lines;
    QList<QPointF> glyphs;

    QString text() const { return ReadingOrder::text(lines, glyphs); }
};

enum class Drawing {
    unknown, // no glyphs known (invisible text)
    fromTheLeft, // each row glyph by glyph as it is seen
    fromTheRight // each row glyph by glyph from its right edge
};

// Rows as they are seen from the left, one glyph per character: words split
// at spaces, each a word of poppler's, characters side by side.
Page pageAsSeen(const QStringList &rows, Drawing drawing = Drawing::unknown)
{
    Page page;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const double top = 40 + 40 * double(r);
        PlacedLine line;
        QList<QPointF> row;
        double x = 36;
        for (const QString &text : rows[r].split(u' ')) {
            PlacedWord word;
            for (const QChar c : text) {
                word.chars.append({ QString(c), QRectF(x, top, widthOf(c), lineHeight) });
                row.append(QPointF(x, top + baseline));
                x += widthOf(c);
            }
            x += 5;
            line.append(word);
        }
        if (drawing == Drawing::fromTheRight) {
            std::reverse(row.begin(), row.end());
        }
        if (drawing != Drawing::unknown) {
            page.glyphs += row;
        }
        page.lines.append(line);
    }
    return page;
}

QRectF box(double left, double width, double top = 40)
{
    return QRectF(left, top, width, lineHeight);
}

QPointF pen(double left, double top = 40)
{
    return QPointF(left, top + baseline);
}

} // namespace

TEST(ReadingOrder, ReadsRowsSeenFromTheLeftAsTheyAreWritten)
{
    struct Case {
        const char *what;
        QStringList seen; // each row as it is seen from the left
        QString read;
    };
    const Case cases[] = {
        { "a word", { QStringLiteral("يبيبح") }, QStringLiteral("حبيبي") },
        { "a Hebrew word", { QStringLiteral("םולש") }, QStringLiteral("שלום") },
        { "a number between Arabic words, the spaces on either side of it",
            { QStringLiteral("رالود 250 رعسلا") },
            QStringLiteral("السعر 250 دولار") },
        { "a Latin word after an Arabic one", { QStringLiteral("Word ةملك") }, QStringLiteral("كلمة Word") },
        { "Latin words together, their space with them",
            { QStringLiteral("ةيبرعلا ةغللاب"), QStringLiteral("Microsoft Word مدختسا") },
            QStringLiteral("باللغة العربية\nاستخدم Microsoft Word\n") },
        { "the same row on an English page",
            { QStringLiteral("In English"), QStringLiteral("Microsoft Word مدختسا") },
            QStringLiteral("In English\nMicrosoft Word استخدم\n") },
        { "a percentage after Arabic shows its sign on the left",
            { QStringLiteral("عومجملا نم %25 ةبسنلا") },
            QStringLiteral("النسبة 25% من المجموع") },
        { "a percentage that starts the row shows it on the right",
            { QStringLiteral("ةبسن 25%") },
            QStringLiteral("25% نسبة") },
        { "a time stays one number", { QStringLiteral("10:30 ةعاسلا") }, QStringLiteral("الساعة 10:30") },
        { "two numbers apart read right to left",
            { QStringLiteral("300 250 ماقرأ") },
            QStringLiteral("أرقام 250 300") },
        { "Arabic-Indic digits read left to right", { QStringLiteral("١٢٣ مقر") }, QStringLiteral("رقم ١٢٣") },
        { "a number, a dash and a letter", { QStringLiteral("ديدج B-3 زارطلا") }, QStringLiteral("الطراز 3-B جديد") },
        { "brackets as written", { QStringLiteral("]ال[ و )معن( لاق") }, QStringLiteral("قال (نعم) و [لا]") },
        { "guillemets as written", { QStringLiteral("»انسح« لاق") }, QStringLiteral("قال «حسنا»") },
        { "an English row with an Arabic word on an Arabic page",
            { QStringLiteral("ابحرم ابحرم"), QStringLiteral("An مالس word") },
            QStringLiteral("مرحبا مرحبا\nAn سلام word\n") },
        { "an Arabic row with a number on an English page",
            { QStringLiteral("The quick brown fox"), QStringLiteral("Price: رالود 250 رعسلا") },
            QStringLiteral("The quick brown fox\nPrice: السعر 250 دولار\n") },
        { "a Latin letter with a combining accent", { QStringLiteral("cafe\u0301") }, QStringLiteral("cafe\u0301") },
        { "rows keep their order",
            { QStringLiteral("لوأ رطس"), QStringLiteral("ناث رطس"), QStringLiteral("ثلاث رطس") },
            QStringLiteral("سطر أول\nسطر ثان\nسطر ثالث\n") },
        { "presentation forms stay as they are", { QStringLiteral("ﻲﺒﻴﺒﺣ") }, QStringLiteral("ﺣﺒﻴﺒﻲ") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pageAsSeen(c.seen).text(), c.read) << c.what;
        EXPECT_EQ(pageAsSeen(c.seen, Drawing::fromTheRight).text(), c.read) << c.what << ", drawn from the right";
    }
}

TEST(ReadingOrder, MirrorsBracketsThePageNamesByTheirShapes)
{
    // A producer that names each glyph by the character it looks like gives
    // a right-to-left "(" the text ")": its pairs come closing first.
    EXPECT_EQ(pageAsSeen({ QStringLiteral("[ال] و (معن) لاق") }).text(), u"قال (نعم) و [لا]");
    EXPECT_EQ(pageAsSeen({ QStringLiteral("«انسح» לש (םלוע)") }).text(), u"(עולם) של «حسنا»");
    // Latin in brackets inside Arabic reads left to right within them.
    EXPECT_EQ(pageAsSeen({ QStringLiteral(")Word( مدختسا") }).text(), u"استخدم (Word)");
    // Presentation forms are written by such producers: a lone bracket too.
    EXPECT_EQ(pageAsSeen({ QStringLiteral("ﺎﺒﺣﺮﻣ (1") }).text(), u"1) ﻣﺮﺣﺒﺎ");
}

TEST(ReadingOrder, KeepsTheCharactersOfOneGlyphTogether)
{
    // A lam-alef glyph 11 points wide whose text is the pair in reading
    // order; poppler gives each character half of it, the alef one kerning
    // step more.
    Page dollar;
    dollar.lines = { { PlacedWord { { { QStringLiteral("ر"), box(36, 9) },
        { QStringLiteral("ل"), box(45, 5.5) },
        { QStringLiteral("ا"), box(50.5, 5.6) },
        { QStringLiteral("و"), box(56.1, 9.5) },
        { QStringLiteral("د"), box(65.6, 8.5) } } } } };
    dollar.glyphs = { pen(36), pen(45), pen(56.1), pen(65.6) };
    EXPECT_EQ(dollar.text(), u"دولار");

    // A lam and an alef of the same width drawn as two glyphs (the article):
    // seen in that order they read alef first.
    Page article = dollar;
    article.glyphs = { pen(36), pen(45), pen(50.5), pen(56.1), pen(65.6) };
    EXPECT_EQ(article.text(), u"دوالر");

    // A glyph whose text is a whole word, beside a word drawn letter by
    // letter.
    Page word;
    word.lines = { { PlacedWord { { { QStringLiteral("ك"), box(36, 10) },
                         { QStringLiteral("ل"), box(46, 10) },
                         { QStringLiteral("م"), box(56, 10) },
                         { QStringLiteral("ة"), box(66, 10) } } },
        PlacedWord { { { QStringLiteral("ا"), box(81, 8) },
            { QStringLiteral("ل"), box(89, 8) },
            { QStringLiteral("س"), box(97, 8) } } } } };
    word.glyphs = { pen(36), pen(81), pen(89), pen(97) };
    EXPECT_EQ(word.text(), u"سلا كلمة");

    // Without the page's glyphs every character stands alone.
    word.glyphs.clear();
    EXPECT_EQ(word.text(), u"سلا ةملك");
}

TEST(ReadingOrder, GivesEachMarkToTheLetterDrawnBesideIt)
{
    // בָּרָא as LibreOffice draws it: glyph by glyph from the left, each
    // letter's marks just before it and set a point to its left, over the
    // end of the letter before.
    Page seen;
    seen.lines = { { PlacedWord { { { QStringLiteral("א"), box(36, 8.4) },
        { QStringLiteral("\u05B8"), box(44.4, 1) },
        { QStringLiteral("ר"), box(45.4, 6.6) },
        { QStringLiteral("\u05B8"), box(52, 0.5) },
        { QStringLiteral("\u05BC"), box(52.5, 0.9) },
        { QStringLiteral("ב"), box(53.4, 8.1) } } } } };
    seen.glyphs = { pen(36), pen(44.4), pen(45.4), pen(52), pen(52.5), pen(53.4) };
    EXPECT_EQ(seen.text(), QStringLiteral("ב\u05B8\u05BCר\u05B8א"));

    // كَتَبَ as Qt and cairo draw it: from the right, each letter and then
    // its marks; poppler makes a word of each letter and cuts it short at
    // its mark.
    Page fromTheRight;
    fromTheRight.lines
        = { { PlacedWord { { { QStringLiteral("ب"), box(36, 4) }, { QStringLiteral("\u064E"), box(40, 0) } } },
            PlacedWord { { { QStringLiteral("ت"), box(47, 1.4) }, { QStringLiteral("\u064E"), box(48.4, 0) } } },
            PlacedWord { { { QStringLiteral("ك"), box(52, 0.3) }, { QStringLiteral("\u064E"), box(52.3, 0) } } } } };
    fromTheRight.glyphs = { pen(52), pen(52.3), pen(47), pen(48.4), pen(36), pen(40) };
    EXPECT_EQ(fromTheRight.text(), QStringLiteral("ك\u064Eت\u064Eب\u064E"));

    // A shadda and a fatha drawn apart, raised on a line of their own above
    // the د, and given in canonical order.
    Page raised;
    raised.lines = { { PlacedWord { { { QStringLiteral("م"), box(36, 9) }, { QStringLiteral("د"), box(45, 8) } } } },
        { PlacedWord {
            { { QStringLiteral("\u0651"), box(46, 0, 36) }, { QStringLiteral("\u064E"), box(46, 0, 36) } } } } };
    raised.glyphs = { pen(36), pen(46, 36), pen(46, 36), pen(45) };
    EXPECT_EQ(raised.text(), QStringLiteral("د\u064E\u0651م"));

    // Without the page's glyphs a mark goes to the letter whose box holds it.
    raised.glyphs.clear();
    EXPECT_EQ(raised.text(), QStringLiteral("د\u064E\u0651م"));
}

TEST(ReadingOrder, JoinsWhatPopplerSplitOfOneRow)
{
    // Poppler put the letters on either side of a mark drawn off the line
    // in lines of their own, listed out of order; a column a good way off
    // stays a row of its own.
    Page page;
    page.lines = { { PlacedWord { { { QStringLiteral("ب"), box(60, 10) } } } },
        { PlacedWord { { { QStringLiteral("\u064E"), box(62, 0, 37) } } } },
        { PlacedWord { { { QStringLiteral("ت"), box(48, 6) }, { QStringLiteral("ك"), box(54, 6) } } } },
        { PlacedWord { { { QStringLiteral("ر"), box(200, 8) }, { QStringLiteral("خ"), box(208, 8) } } } } };
    EXPECT_EQ(page.text(), QStringLiteral("ب\u064Eكت\nخر\n"));
}

TEST(ReadingOrder, ReadsANumberBesideALatinWordByHowTheRowWasDrawn)
{
    // Seen alike, written either way; drawn glyph by glyph from either side
    // the row reads the number first from the right edge.
    const QString seen = QStringLiteral("نآلا Windows 10 مدختسا");
    EXPECT_EQ(pageAsSeen({ seen }, Drawing::fromTheRight).text(), u"استخدم 10 Windows الآن");
    EXPECT_EQ(pageAsSeen({ QStringLiteral("طقف GB 64 ةعس") }, Drawing::fromTheRight).text(), u"سعة 64 GB فقط");

    // LibreOffice draws a row's runs from its right edge, each glyph by
    // glyph from the left, spaces as glyphs of the run they are drawn with:
    // a space drawn in one sweep with the number belongs to its run.
    Page written = pageAsSeen({ seen });
    const PlacedLine &words = written.lines.first();
    const auto pens = [&](qsizetype w, bool spaceFirst) {
        QList<QPointF> run;
        if (spaceFirst) {
            run.append(pen(words[w - 1].chars.last().box.right()));
        }
        for (const PlacedChar &c : words[w].chars) {
            run.append(pen(c.box.left()));
        }
        return run;
    };
    written.glyphs = pens(3, true) + pens(2, true) + pens(1, false) + pens(0, false);
    EXPECT_EQ(written.text(), u"استخدم Windows 10 الآن");
    // The same row with the space drawn apart reads as drawn from the right.
    written.glyphs = pens(3, true) + pens(2, false) + pens(1, false) + pens(0, false);
    EXPECT_EQ(written.text(), u"استخدم 10 Windows الآن");
}
