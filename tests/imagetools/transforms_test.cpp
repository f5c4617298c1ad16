/*
 * Checks five image tools, each action built from its tool declaration, plus the hex colour
 * parser. Most tests paint a small QImage in memory, wrap it as an Image, pass it to an action's
 * transform with a set of text options and read pixels back from the result. The resize test also
 * goes through runAction with real files in a temporary folder, so the output name and the error
 * of a failed run are covered too. Sizes, suffixes, font sizes and text positions are checked as
 * plain calculations, without drawing.
 */
#include "imagetools/addbackgroundaction.h"
#include "imagetools/grayscaleaction.h"
#include "imagetools/resizeaction.h"
#include "imagetools/rotateaction.h"
#include "imagetools/watermarkaction.h"

#include "catalogue/builtinactions.h"
#include "image/colourtext.h"
#include "image/image.h"

#include "support/actionrun.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"
#include "toolfixtures.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel::imagetools;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::actions::ActionOptions;
using ostrel::image::Image;

namespace {

// Both halves of a pair are decoded as UTF-8, so a non-ASCII value such as the © in the watermark
// text arrives as one character.
ActionOptions options(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    ActionOptions result;
    for (const auto &[key, value] : pairs) {
        result.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return result;
}

// A picture whose four quadrants are red, green, blue and white (top-left,
// top-right, bottom-left, bottom-right).
QImage quadrants(int w, int h, bool alpha = false)
{
    // The alpha flag changes only the pixel format; the four colours are opaque either way.
    QImage picture(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Integer division gives the middle column or row of an odd size to the right or
            // bottom half: with w = 5, columns 0 and 1 are left and 2 to 4 are right.
            const bool left = x < w / 2;
            const bool top = y < h / 2;
            picture.setPixelColor(x, y, top ? (left ? QColor(Qt::red) : QColor(Qt::green))
                                            : (left ? QColor(Qt::blue) : QColor(Qt::white)));
        }
    }
    return picture;
}

// Converts the whole image for a single pixel, which is fine for a few probes; the watermark test
// scans whole areas and so converts once, before its loops.
QColor at(const Image &image, int x, int y)
{
    return image.toQImage().pixelColor(x, y);
}

} // namespace

TEST(ResizeAction, TargetSizesAndSuffixes)
{
    struct Case {
        QSize source;
        ActionOptions options;
        QSize target;
        const char *suffix;
    };
    // Halves round up: 1001 × 0.5 = 500.5 gives 501. A long side only shrinks, so 1200 by 800
    // stays as it is under 2048. A custom size drops its fraction, 1000.9 to 1000, and the other
    // side is then rounded, 666.67 to 667. A missing or "nan" custom size counts as 1600, a side
    // stays at least 1 pixel, and no option at all means 50%. With "long:" or "x%" the long side
    // becomes 1024, while the suffix still follows the option's text.
    const QList<Case> cases {
        { QSize(1001, 667), options({ { "size", "50%" } }), QSize(501, 334), "50pct" },
        { QSize(4000, 3000), options({ { "size", "long:2048" } }), QSize(2048, 1536), "2048px" },
        { QSize(1200, 800), options({ { "size", "long:2048" } }), QSize(1200, 800), "2048px" },
        { QSize(3000, 2000), options({ { "size", "custom" }, { "custom", "1600" } }), QSize(1600, 1067), "1600px" },
        { QSize(3000, 2000), options({ { "size", "custom" } }), QSize(1600, 1067), "1600px" },
        { QSize(3000, 2000), options({ { "size", "custom" }, { "custom", "1000.9" } }), QSize(1000, 667), "1000px" },
        { QSize(3000, 2000), options({ { "size", "custom" }, { "custom", "nan" } }), QSize(1600, 1067), "1600px" },
        { QSize(3000, 2000), options({ { "size", "long:" } }), QSize(1024, 683), "0px" },
        { QSize(1, 1), options({ { "size", "25%" } }), QSize(1, 1), "25pct" },
        { QSize(2000, 1000), options({ { "size", "x%" } }), QSize(1024, 512), "xpct" },
        { QSize(800, 600), {}, QSize(400, 300), "50pct" },
    };
    const ResizeAction action(toolDeclaration(QStringLiteral("tools.image.resize")));
    for (const Case &c : cases) {
        // The suffix doubles as the failure message, since it tells most of the cases apart.
        EXPECT_EQ(ResizeAction::targetSize(c.source, c.options), c.target) << c.suffix;
        EXPECT_EQ(action.outputSuffix(c.options), QString::fromUtf8(c.suffix));
    }
}

TEST(ResizeAction, WritesTheResizedCopyBesideTheSource)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("beach.jpg"));
    makeMarkerJpeg(photo, QSize(200, 100));
    const ResizeAction action(toolDeclaration(QStringLiteral("tools.image.resize")));
    RunSetup setup;
    setup.options = options({ { "size", "25%" } });
    const RunOutcome run = runAction(action, { QUrl::fromLocalFile(photo) }, setup);
    // Must be an ASSERT: the result is dereferenced below, and a failed run has only the error to
    // print.
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    const QString out = dir.filePath(QStringLiteral("beach-25pct.jpg"));
    EXPECT_EQ(run.result->outputs, QList<QUrl> { QUrl::fromLocalFile(out) });
    EXPECT_EQ(QImage(out).size(), QSize(50, 25));
    EXPECT_TRUE(showsUprightMarker(readPicture(out)));

    // A percentage typed by hand that asks for too many pixels fails, in a
    // sentence naming the picture that could not be made, and leaves nothing.
    setup.options = options({ { "size", "900000%" } });
    // 900000% is a factor of 9000, so the 200 by 100 photo would become 1,800,000 by 900,000
    // pixels, about 1.6 million million of them.
    const RunOutcome huge = runAction(action, { QUrl::fromLocalFile(photo) }, setup);
    ASSERT_TRUE(huge.actionError());
    EXPECT_EQ(*huge.actionError(), ActionError::cannotWrite(QStringLiteral("beach-900000pct.jpg")));
    // The file is looked for on disk because the error alone would not show whether a partial
    // output was left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("beach-900000pct.jpg"))));
}

// The source has unequal sides and four different corners, so two neighbouring corners and the
// size are enough to tell every turn and mirror here from the others. Turning clockwise, for
// example, brings the bottom-left blue to the top left and the top-left red to the top right, and
// 40 by 20 becomes 20 by 40. An unknown turn such as "sideways" leaves the picture as it was and
// still takes the suffix "rotated".
TEST(RotateAction, TurnsAndMirrors)
{
    const Image source = Image::fromQImage(quadrants(40, 20));
    const RotateAction action(toolDeclaration(QStringLiteral("tools.image.rotate")));
    struct Case {
        const char *turn;
        QSize size;
        // The colours now at the top-left and top-right corners.
        QColor topLeft;
        QColor topRight;
        const char *suffix;
    };
    for (const Case &c : { Case { "cw", QSize(20, 40), Qt::blue, Qt::red, "rotated" },
                           Case { "ccw", QSize(20, 40), Qt::green, Qt::white, "rotated" },
                           Case { "180", QSize(40, 20), Qt::white, Qt::blue, "rotated" },
                           Case { "flipH", QSize(40, 20), Qt::green, Qt::red, "flipped" },
                           Case { "flipV", QSize(40, 20), Qt::blue, Qt::white, "flipped" },
                           Case { "sideways", QSize(40, 20), Qt::red, Qt::green, "rotated" } }) {
        const ActionOptions o = options({ { "turn", c.turn } });
        const Image turned = action.transform(source, o);
        EXPECT_EQ(QSize(turned.width(), turned.height()), c.size) << c.turn;
        EXPECT_EQ(at(turned, 0, 0), c.topLeft) << c.turn;
        // The last column is taken from the result, not the source, because a quarter turn moves
        // it from 39 to 19.
        EXPECT_EQ(at(turned, turned.width() - 1, 0), c.topRight) << c.turn;
        EXPECT_EQ(action.outputSuffix(o), QString::fromUtf8(c.suffix));
    }
    EXPECT_EQ(action.outputSuffix({}), u"rotated");
}

TEST(AddBackgroundAction, AddsAMarginAndFillsTransparency)
{
    const AddBackgroundAction action(toolDeclaration(QStringLiteral("tools.image.background")));
    // A new QImage holds uninitialised pixels, so it is filled first; the single red pixel is set
    // afterwards or the fill would wipe it out.
    QImage clear(1000, 500, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixelColor(500, 250, QColor(Qt::red));
    const Image source = Image::fromQImage(clear);

    // Padding 10 adds 10% of the 1000 pixel side, 100 pixels, on all four sides: 1000 + 200 by 500
    // + 200. The probes below hit the margin at (0, 0), a transparent part of the source at (300,
    // 300), and the red pixel, moved from (500, 250) to (600, 350).
    const Image padded = action.transform(source, options({ { "color", "#2B5BD7" }, { "padding", "10" } }));
    EXPECT_EQ(QSize(padded.width(), padded.height()), QSize(1200, 700));
    EXPECT_FALSE(padded.hasAlpha());
    EXPECT_EQ(at(padded, 0, 0), QColor(0x2B, 0x5B, 0xD7));
    EXPECT_EQ(at(padded, 300, 300), QColor(0x2B, 0x5B, 0xD7));
    EXPECT_EQ(at(padded, 600, 350), QColor(Qt::red));

    // Without padding the size is kept, and "custom" without a hex value fills with white.
    const Image custom = action.transform(source, options({ { "color", "custom" } }));
    EXPECT_EQ(QSize(custom.width(), custom.height()), QSize(1000, 500));
    EXPECT_EQ(at(custom, 10, 10), QColor(Qt::white));

    // The hex value may lack its # and have blanks around it, a tab included.
    const Image hex = action.transform(source, options({ { "color", "custom" }, { "hex", " F5F0E6\t" } }));
    EXPECT_EQ(at(hex, 10, 10), QColor(0xF5, 0xF0, 0xE6));
}

TEST(ColourText, ReadsHexColours)
{
    struct Case {
        const char *text;
        QColor colour;
    };
    // Spaces around the text and a missing # are accepted. Eight digits keep the lowest six, so
    // 12345678 reads as 345678, and short text is a plain number, so "fff" is 000FFF and not
    // white. Empty text, non-hex letters, nine digits (more than 32 bits) and a leading line break
    // all give the fallback E53935.
    for (const Case &c : { Case { "#FFFFFF", QColor(255, 255, 255) },
                           Case { "  #2b5bd7 ", QColor(0x2B, 0x5B, 0xD7) },
                           Case { "12345678", QColor(0x34, 0x56, 0x78) },
                           Case { "fff", QColor(0, 0x0F, 0xFF) },
                           Case { "", QColor(0xE5, 0x39, 0x35) },
                           Case { "#blue", QColor(0xE5, 0x39, 0x35) },
                           Case { "123456789", QColor(0xE5, 0x39, 0x35) },
                           Case { "\n#000000", QColor(0xE5, 0x39, 0x35) } }) {
        EXPECT_EQ(ostrel::image::colorFromHex(QString::fromUtf8(c.text)), c.colour) << c.text;
    }
}

TEST(GrayscaleAction, TurnsColourIntoNeutralGrey)
{
    const GrayscaleAction action(toolDeclaration(QStringLiteral("tools.image.grayscale")));
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    const Image grey = action.transform(Image::fromQImage(red), {});
    EXPECT_EQ(QSize(grey.width(), grey.height()), QSize(8, 6));
    // The source is one flat colour, so one pixel stands for all. The formula below gives -0.2875
    // × 1.05 × 255 + 127.5 = 50.5, rounded to 51, and one step either way is allowed.
    const QColor c = at(grey, 3, 3);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
    // 0.2125 × 255 with contrast 1.05 around the middle.
    EXPECT_NEAR(c.red(), std::lround((0.2125 - 0.5) * 1.05 * 255 + 127.5), 1);
    EXPECT_EQ(action.outputSuffix({}), u"bw");

    QImage half(4, 4, QImage::Format_ARGB32);
    // Half-transparent blue: the grey conversion must change the colour but carry the alpha
    // through.
    half.fill(QColor(0, 0, 255, 128));
    const Image translucent = action.transform(Image::fromQImage(half), {});
    EXPECT_TRUE(translucent.hasAlpha());
    EXPECT_NEAR(at(translucent, 1, 1).alpha(), 128, 1);
}

TEST(WatermarkAction, FontSizesAndPlacements)
{
    // The sizes fit 4.5% of the shorter side with a floor of 12: 3000 × 0.045 = 135, while 80 ×
    // 0.045 would be only 3.6.
    EXPECT_DOUBLE_EQ(WatermarkAction::fontSize(100, 80), 12.0);
    EXPECT_DOUBLE_EQ(WatermarkAction::fontSize(4000, 3000), 135.0);

    // Origins count y upwards from the bottom edge, so both bottom corners have y = 13.5, the font
    // size used as margin. The centre is ((400 - 50) / 2, (300 - 10) / 2) = (175, 145). An unknown
    // position falls back to "br". The tile case is empty because its first row would start at y =
    // 12, already the full height.
    const QSizeF bounds(50, 10);
    EXPECT_EQ(WatermarkAction::origins(QStringLiteral("bl"), bounds, 400, 300, 13.5), QList<QPointF> { QPointF(13.5, 13.5) });
    EXPECT_EQ(WatermarkAction::origins(QStringLiteral("br"), bounds, 400, 300, 13.5),
              QList<QPointF> { QPointF(400 - 50 - 13.5, 13.5) });
    EXPECT_EQ(WatermarkAction::origins(QStringLiteral("elsewhere"), bounds, 400, 300, 13.5),
              WatermarkAction::origins(QStringLiteral("br"), bounds, 400, 300, 13.5));
    EXPECT_EQ(WatermarkAction::origins(QStringLiteral("center"), bounds, 400, 300, 13.5),
              QList<QPointF> { QPointF(175, 145) });
    EXPECT_TRUE(WatermarkAction::origins(QStringLiteral("tile"), bounds, 400, 12, 12).isEmpty());

    // Tiles: rows every bh + 3f from f; odd rows shifted by half a column.
    const QList<QPointF> tiles = WatermarkAction::origins(QStringLiteral("tile"), QSizeF(30, 10), 100, 60, 10);
    // Rows are 10 + 3 × 10 = 40 apart, so y is 10 and 50, and 90 is past the height of 60. Columns
    // are 60 apart and start one column left of the margin, at 10 - 60 = -50; this lets the odd
    // row, shifted by 30, begin at -20 and still cover the left edge. Its next tile after 40 would
    // start at 100, the full width, and is left out.
    const QList<QPointF> expected { QPointF(-50, 10), QPointF(10, 10), QPointF(70, 10),
                                    QPointF(-20, 50), QPointF(40, 50) };
    EXPECT_EQ(tiles, expected);
}

TEST(WatermarkAction, StampsTheCornerAndRefusesEmptyText)
{
    const WatermarkAction action(toolDeclaration(QStringLiteral("tools.image.watermark")));
    QImage plain(400, 300, QImage::Format_RGB32);
    plain.fill(QColor(20, 40, 60));
    const Image source = Image::fromQImage(plain);

    // Turns the exception into a value to compare. If nothing is thrown, the "none" error comes
    // back and the comparison fails; an exception of another type escapes to the test runner.
    const ActionError error = [&] {
        try {
            // Text of only blanks counts as empty.
            action.transform(source, options({ { "text", " \t " } }));
        } catch (const ActionError &e) {
            return e;
        }
        return ActionError::failed(QStringLiteral("none"));
    }();
    EXPECT_EQ(error, ActionError::nothingToDo());

    struct Case {
        // The areas are in QImage coordinates, with y growing downwards, unlike the origins tested
        // above: the bottom corners are rows 250 to 299.
        const char *position;
        QRect marked;   // where the text must leave light pixels
        QRect untouched;
    };
    for (const Case &c : { Case { "br", QRect(200, 250, 200, 50), QRect(0, 0, 150, 150) },
                           Case { "bl", QRect(0, 250, 200, 50), QRect(250, 0, 150, 150) },
                           Case { "center", QRect(100, 110, 200, 80), QRect(0, 0, 60, 60) } }) {
        const QImage stamped
            = action.transform(source, options({ { "text", "© Ostrel" }, { "position", c.position } })).toQImage();
        // Guards the pixel loops, which read coordinates up to (399, 299).
        ASSERT_EQ(stamped.size(), QSize(400, 300));
        int light = 0;
        // QRect::bottom() and right() are the last row and column inside the rectangle, 299 for
        // top 250 and height 50, hence the <= in these loops.
        for (int y = c.marked.top(); y <= c.marked.bottom(); ++y) {
            for (int x = c.marked.left(); x <= c.marked.right(); ++x) {
                // The background's red is 20, so a value above 120 can only come from the text.
                // Counting such pixels avoids depending on exact letter shapes.
                light += stamped.pixelColor(x, y).red() > 120 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 20) << c.position;
        // Every seventh pixel is sampled and must match exactly; the ASSERT ends the test at the
        // first stray one instead of reporting each.
        for (int y = c.untouched.top(); y <= c.untouched.bottom(); y += 7) {
            for (int x = c.untouched.left(); x <= c.untouched.right(); x += 7) {
                ASSERT_EQ(stamped.pixelColor(x, y), QColor(20, 40, 60)) << c.position << " " << x << "," << y;
            }
        }
    }
}
