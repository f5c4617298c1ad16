// The texts the picture editors hand to the actions: rectangles, colours and
// marks.

#include "imageedit/annotation.h"
#include "image/colourtext.h"
#include "imageedit/normalizedrect.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using namespace ostrel::imageedit;

namespace {

// Feeds rectangle texts, colour texts and mark lists to their readers and compares the answers
// with tables written by hand, without opening a picture. An unreadable rectangle or mark list
// comes back as no value, while an unreadable colour becomes a fixed red. The locale test changes
// settings of the whole process and puts them back, and the other tests share nothing. This helper
// wraps four numbers so that an expected rectangle can stand beside std::nullopt in a table.
std::optional<NormalizedRect> rect(double x, double y, double w, double h)
{
    return NormalizedRect { x, y, w, h };
}

} // namespace

TEST(NormalizedRectText, IsWrittenWithFiveDecimalsWhateverTheLocale)
{
    const QLocale before;
    // Qt would now format numbers with Arabic digits, and the C locale set below uses a decimal
    // comma, which would collide with the commas between the four numbers.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const char *saved = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the returned text, so it is copied before the locale
    // changes.
    const std::string previous = saved ? saved : "C";
    // Where this locale is not installed the call changes nothing, and the Qt half of the test
    // still counts.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(NormalizedRect::string(0.1, 0.2, 0.5, 0.25), u"0.10000,0.20000,0.50000,0.25000");
    std::setlocale(LC_NUMERIC, previous.c_str());
    QLocale::setDefault(before);
}

TEST(NormalizedRectText, ReadsBackWithTheRulesOfTheEditors)
{
    // Items that are not finite numbers are dropped first, and then exactly four must remain.
    // Spaces and tabs are trimmed but a line break is not, so that item is lost and three are
    // left. A negative left edge moves to 0 while the width stays 0.9. A size is then cut at the
    // far edge, so 0.8 + 0.5 leaves 0.2, and a rectangle without any area is refused.
    const struct {
        const char16_t *text;
        std::optional<NormalizedRect> expected;
    } cases[] = {
        { u"0.1,0.2,0.5,0.25", rect(0.1, 0.2, 0.5, 0.25) },
        { u" 0.1 ,\t0.2, 0.5 ,0.25 ", rect(0.1, 0.2, 0.5, 0.25) },
        { u"a,0.1,0.2,0.5,0.25", rect(0.1, 0.2, 0.5, 0.25) },
        { u"0.1,,0.2,0.5,,0.25,", rect(0.1, 0.2, 0.5, 0.25) },
        { u"0.1,0.2,0.5", std::nullopt },
        { u"0.1,0.2,0.5,0.25,0.3", std::nullopt },
        { u"-0.2,0.5,0.9,0.9", rect(0, 0.5, 0.9, 0.5) },
        { u"0.8,0,0.5,1", rect(0.8, 0, 0.2, 1) },
        { u"1,0,0.5,0.5", std::nullopt },
        { u"0.2,0.2,0,0.5", std::nullopt },
        { u"0.2,0.2,0.5,-1", std::nullopt },
        { u"inf,0.2,0.5,0.5", std::nullopt },
        { u"nan,0,0.1,0.1,0.1", rect(0, 0.1, 0.1, 0.1) },
        { u"0.1\n,0.2,0.5,0.25", std::nullopt },
        { u"", std::nullopt },
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto read = NormalizedRect::parse(text);
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << text.toStdString();
        if (read) {
            // Cutting at the edge involves a subtraction, and 1 − 0.8 is not exactly 0.2 in
            // binary.
            EXPECT_NEAR(read->x, c.expected->x, 1e-12) << text.toStdString();
            EXPECT_NEAR(read->y, c.expected->y, 1e-12) << text.toStdString();
            EXPECT_NEAR(read->w, c.expected->w, 1e-12) << text.toStdString();
            EXPECT_NEAR(read->h, c.expected->h, 1e-12) << text.toStdString();
        }
        // Both ways of reading must agree, for refused texts as well.
        EXPECT_EQ(NormalizedRect::fromString(text), read);
    }
}

TEST(NormalizedRectText, MapsToPixelsFromTheTopAndFromTheBottom)
{
    const NormalizedRect r { 0.1, 0.2, 0.5, 0.25 };
    EXPECT_EQ(r.pixelRect(1000, 800), QRect(100, 160, 500, 200));
    // The same box measured from the bottom edge: 800 − 160 − 200 = 440.
    EXPECT_EQ(r.drawingRect(1000, 800), QRect(100, 440, 500, 200));
    // Halves round away from zero.
    EXPECT_EQ((NormalizedRect { 0.5, 0.5, 0.5, 0.5 }).pixelRect(5, 3), QRect(3, 2, 3, 2));
}

TEST(ColourText, ReadsSixDigitsAndFallsBackToTheEditorsRed)
{
    // The digits are read as one hexadecimal number. "#FFF" is therefore 0x000FFF and not white,
    // and the top byte of eight digits is ignored, while nine digits no longer fit in 32 bits. One
    // leading # is removed, so a second one makes the text unreadable.
    const struct {
        const char16_t *text;
        QColor expected;
    } cases[] = {
        { u"  #2b5bd7\t", QColor(43, 91, 215) },
        { u"#2B5BD7", QColor(43, 91, 215) },
        { u"2B5BD7", QColor(43, 91, 215) },
        { u"#FFF", QColor(0, 15, 255) },
        { u"80FF0000", QColor(255, 0, 0) },
        { u"+00FF00", QColor(0, 255, 0) },
        { u"", QColor(229, 57, 53) },
        { u"#", QColor(229, 57, 53) },
        { u"#12345G", QColor(229, 57, 53) },
        { u"##123456", QColor(229, 57, 53) },
        { u"#123456\n", QColor(229, 57, 53) },
        { u"1FFFFFFFF", QColor(229, 57, 53) },
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QColor colour = ostrel::image::colorFromHex(text);
        EXPECT_EQ(colour.rgb(), c.expected.rgb()) << text.toStdString();
        EXPECT_EQ(colour.alpha(), 255);
    }
    // The tolerance allows for QColor storing alpha as an integer.
    EXPECT_NEAR(ostrel::image::colorFromHex(u"#000000", 0.35).alphaF(), 0.35, 0.01);
}

TEST(AnnotationJson, RoundTripsEveryKindAndLeavesOutAbsentText)
{
    QList<Annotation> marks;
    for (const auto kind : { Annotation::Kind::rect,
                             Annotation::Kind::ellipse,
                             Annotation::Kind::arrow,
                             Annotation::Kind::pen,
                             Annotation::Kind::text,
                             Annotation::Kind::highlight }) {
        Annotation mark;
        mark.kind = kind;
        mark.points = { { 0.1, 0.2 }, { 0.75, 0.5 } };
        mark.color = QStringLiteral("#2B5BD7");
        mark.width = 0.005;
        if (kind == Annotation::Kind::text) {
            // Mixed Arabic and Latin letters show that text outside ASCII survives the JSON.
            mark.text = QStringLiteral("مرحبا hello");
        }
        marks.append(mark);
    }
    const QByteArray json = Annotation::encodeList(marks);
    EXPECT_EQ(json.count("\"text\""), 2) << json.constData(); // the kind "text" and one text field
    const auto back = Annotation::decodeList(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, marks);
}

TEST(AnnotationJson, OneBadMarkSpoilsTheList)
{
    // A null text and an unknown key are accepted, and an empty list is readable. A missing width,
    // a wrong type in any field, points that are not pairs in arrays, or an object in place of the
    // list make the whole text unreadable, even when another mark in it is good.
    const struct {
        const char *json;
        bool readable;
    } cases[] = {
        { R"([{"kind":"rect","points":[[0,0],[1,1]],"color":"#FF0000","width":0.01}])", true },
        { R"([{"kind":"text","points":[[0,0]],"color":"#FF0000","width":0.01,"text":null,"extra":1}])", true },
        { R"([])", true },
        { R"([{"kind":"circle","points":[[0,0],[1,1]],"color":"#FF0000","width":0.01}])", false },
        { R"([{"kind":"rect","points":[[0,0],[1,1]],"color":"#FF0000","width":0.01},
             {"kind":"circle","points":[],"color":"#FF0000","width":0.01}])",
          false },
        { R"([{"kind":"rect","points":[[0,0],[1,1]],"color":"#FF0000"}])", false },
        { R"([{"kind":"rect","points":[[0,"a"]],"color":"#FF0000","width":0.01}])", false },
        { R"([{"kind":"rect","points":[0,1],"color":"#FF0000","width":0.01}])", false },
        { R"([{"kind":"rect","points":[],"color":7,"width":0.01}])", false },
        { R"([{"kind":"text","points":[],"color":"#FF0000","width":0.01,"text":5}])", false },
        { R"({"kind":"rect"})", false },
        { R"(not json)", false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Annotation::decodeList(QByteArray(c.json)).has_value(), c.readable) << c.json;
    }
}

TEST(AnnotationJson, MissingPointElementsCountAsZero)
{
    // The three points have no, one and three elements. The surplus 9 is ignored, and neither the
    // empty colour nor the zero width stops the reading.
    const auto marks
        = Annotation::decodeList(R"([{"kind":"pen","points":[[],[0.5],[0.1,0.2,9]],"color":"","width":0}])");
    ASSERT_TRUE(marks);
    const Annotation &mark = marks->first();
    EXPECT_EQ(mark.pointX(0), 0.0);
    EXPECT_EQ(mark.pointY(0), 0.0);
    EXPECT_EQ(mark.pointX(1), 0.5);
    EXPECT_EQ(mark.pointY(1), 0.0);
    EXPECT_EQ(mark.pointX(2), 0.1);
    EXPECT_EQ(mark.pointY(2), 0.2);
}
