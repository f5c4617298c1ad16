// Crop, redact and annotate: the editor-driven picture transforms.

#include "image/imageiokit.h"
#include "imageedit/annotation.h"
#include "imageedit/annotationrenderer.h"
#include "imageedit/redactaction.h"

#include "image/imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"
#include "support/toolaction.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include <cmath>

using namespace ostrel;
using namespace ostrel::test;
using actions::ActionError;
using actions::ActionInteraction;
using actions::EditorKind;

namespace {

// Every pixel tells where it is: red and green are x and y modulo 256, blue
// holds the high bits of both.
QRgb positionColour(int x, int y)
{
    // With four bits of blue for each axis, a colour stays unique up to 4096 pixels a side. Pixel
    // (599, 359) becomes red 87, green 103 and blue (2 << 4) | 1 = 33, so a crop that is off by
    // one pixel or by a whole 256 shows up.
    return qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
}

// The ASSERT below needs a void return type. It leaves this helper alone, so after a failed save
// the calling test runs on and fails at its next check of the action.
void makePositionPng(const QString &path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            picture.setPixel(x, y, positionColour(x, y));
        }
    }
    ASSERT_TRUE(picture.save(path));
}

// A flat picture in an opaque format: whatever differs from the fill colour afterwards was put
// there by the action.
void makeFilledPng(const QString &path, QSize size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path));
}

// Runs an action on one local file and turns the outcome into data: a result on success, the
// exception on failure, plus each progress value in the order it was reported. Tests check
// run.result before they read outputs, or compare run.actionError() when they expect a refusal.
RunRecord runWith(const actions::FileAction &action, const QString &path, const actions::ActionOptions &options)
{
    RunRecord record;
    // The progress callback holds a reference to the local record. That works because the context
    // is local too and the record is handed back after the run has ended.
    actions::ActionContext context { actions::OutputPlanner(std::nullopt,
                                                            actions::OutputPlanner::standardFallbackFolder()),
                                     [&record](double fraction) { record.progress.append(fraction); },
                                     {} };
    try {
        record.result = action.run(actions::ActionInput({ QUrl::fromLocalFile(path) }), options, context);
    } catch (...) {
        // Whatever type was thrown is kept, so a failing action reaches the test's own assertions,
        // where describeError can print it, and does not end the test here.
        record.error = std::current_exception();
    }
    return record;
}

// Hidden files are listed too, so a temporary file that a refused action left beside the source
// would show. Sorting by name makes the list comparable with a literal one.
QStringList filesIn(const TempDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The wide default tolerance leaves room for JPEG losses and antialiased edges. Checks on flat
// areas pass a smaller one, such as 5 for pixels that must have stayed white.
bool isColour(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return near(QColor::fromRgba(pixel), colour, tolerance);
}

} // namespace

TEST(EditorActions, AreRegisteredWithTheirEditors)
{
    const struct {
        const char16_t *id;
        EditorKind editor;
    } cases[] = {
        { u"tools.image.crop", EditorKind::crop },
        { u"tools.image.annotate", EditorKind::annotate },
        { u"tools.image.redact", EditorKind::redact },
    };
    for (const auto &c : cases) {
        const auto action = toolAction(QString::fromUtf16(c.id));
        // The pointer is used on the next line, so an unknown ID has to end the test here.
        ASSERT_TRUE(action);
        EXPECT_EQ(action->interaction(), ActionInteraction::editor(c.editor));
    }
}

TEST(CropAction, CutsTheRectangleOutOfTheSourcePixels)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("beach.png"));
    makePositionPng(source, QSize(1000, 800));
    const auto crop = toolAction(QStringLiteral("tools.image.crop"));
    // The rectangle is left, top, width and height as fractions of the picture. On 1000 × 800 that
    // is 0.1 · 1000 = 100, 0.2 · 800 = 160, 0.5 · 1000 = 500 and 0.25 · 800 = 200.
    const RunRecord run
        = runWith(*crop, source, { { QStringLiteral("rect"), QStringLiteral("0.10000,0.20000,0.50000,0.25000") } });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("beach-cropped.png") });
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    ASSERT_EQ(out.size(), QSize(500, 200));
    // The mask drops the alpha byte, so the comparison covers the colour channels alone.
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, positionColour(100, 160) & 0xFFFFFF);
    // The far corner is source pixel (100 + 499, 160 + 199). Together with the first corner it
    // proves that the cut was neither shifted nor scaled.
    EXPECT_EQ(out.pixel(499, 199) & 0xFFFFFF, positionColour(599, 359) & 0xFFFFFF);
    // A crop reports progress once, at the end. An extra intermediate value would fail this check
    // as well.
    EXPECT_EQ(run.progress, QList<double> { 1.0 });
}

TEST(CropAction, NamesAJpegOutputAfterItsSource)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("beach.jpg"));
    makeMarkerJpeg(source, QSize(120, 80));
    const auto crop = toolAction(QStringLiteral("tools.image.crop"));
    const RunRecord run = runWith(*crop, source, { { QStringLiteral("rect"), QStringLiteral("0,0,0.5,0.5") } });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("beach-cropped.jpg") });
    // The marker picture's red block fills the top-left quarter of each side.
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    // Half of 120 × 80. The red block of 30 × 20 source pixels therefore covers a quarter of the
    // crop, with (7, 5) inside it and (50, 35) well clear of it.
    EXPECT_EQ(out.size(), QSize(60, 40));
    EXPECT_TRUE(isColour(out.pixel(7, 5), markerRed));
    EXPECT_TRUE(isColour(out.pixel(50, 35), markerBlue));
}

TEST(CropAction, WithoutAUsableRectangleThereIsNothingToDo)
{
    // No text, no numbers, one number too few, and a rectangle that is readable but too thin: 0.04
    // of 10 pixels is 0.4, which rounds to a width of zero.
    const char16_t *rects[] = { u"", u"letters", u"0.1,0.2,0.3", u"0,0,0.04,0.5" };
    const auto crop = toolAction(QStringLiteral("tools.image.crop"));
    for (const char16_t *rect : rects) {
        // A fresh folder for each text, so the listing below shows what this one run left behind.
        TempDir dir;
        const QString source = dir.filePath(QStringLiteral("tiny.png"));
        makeFilledPng(source, QSize(10, 10), Qt::white);
        const RunRecord run = runWith(*crop, source, { { QStringLiteral("rect"), QString::fromUtf16(rect) } });
        ASSERT_TRUE(run.actionError()) << QString::fromUtf16(rect).toStdString();
        EXPECT_EQ(*run.actionError(), ActionError::nothingToDo());
        // A refusal must leave the folder as it was, with no empty or half-written output.
        EXPECT_EQ(filesIn(dir), QStringList { QStringLiteral("tiny.png") });
    }
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("tiny.png"));
    makeFilledPng(source, QSize(10, 10), Qt::white);
    // Leaving the option out altogether must end in the same error as an unusable text.
    EXPECT_EQ(runWith(*crop, source, {}).actionError(), ActionError::nothingToDo());
}

TEST(RedactAction, PixelationBlocksFollowTheBoxSize)
{
    // The small picture has one pixel for each block, with the division rounded down: 30 ÷ 8 gives
    // 3 and 600 × 120 in blocks of 20 gives 30 × 6. A side shorter than a block still gets one
    // pixel, as 5 ÷ 8 would otherwise give an empty picture. No block here is smaller than 8.
    const struct {
        int width, height, block;
        QSize small;
    } cases[] = {
        { 30, 30, 8, QSize(3, 3) },
        { 600, 120, 20, QSize(30, 6) },
        { 5, 400, 8, QSize(1, 50) },
        { 1, 1, 8, QSize(1, 1) },
    };
    for (const auto &c : cases) {
        const auto p = imageedit::RedactAction::pixelation(c.width, c.height);
        EXPECT_EQ(p.block, c.block) << c.width << "x" << c.height;
        EXPECT_EQ(p.small, c.small) << c.width << "x" << c.height;
    }
}

TEST(RedactAction, FillsEveryReadableBoxBlackAndSkipsTheRest)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("form.png"));
    makeFilledPng(source, QSize(200, 100), Qt::white);
    const auto redact = toolAction(QStringLiteral("tools.image.redact"));
    // Boxes are separated by semicolons. The word and the empty entry are passed over without
    // spoiling their neighbours. On 200 × 100 the two good boxes start at (20, 10) and (120, 50)
    // and measure 40 × 20 and 40 × 30.
    const RunRecord run = runWith(
        *redact, source, { { QStringLiteral("rects"), QStringLiteral("0.1,0.1,0.2,0.2;letters;;0.6,0.5,0.2,0.3") } });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("form-redacted.png") });
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    EXPECT_TRUE(isColour(out.pixel(30, 15), Qt::black, 5));
    EXPECT_TRUE(isColour(out.pixel(150, 65), Qt::black, 5));
    // This point lies between the two boxes and the next one lies before the first, so a fill that
    // joined or enlarged the boxes would be caught.
    EXPECT_TRUE(isColour(out.pixel(100, 50), Qt::white, 5));
    EXPECT_TRUE(isColour(out.pixel(5, 5), Qt::white, 5));

    // Skipping bad entries stops short of success: when no box is left, the action refuses and
    // does not write an unredacted copy.
    const RunRecord none = runWith(*redact, source, { { QStringLiteral("rects"), QStringLiteral("letters") } });
    EXPECT_EQ(none.actionError(), ActionError::nothingToDo());
}

TEST(RedactAction, PixelatesIntoFlatBlocksOfTheAverageColour)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("checks.png"));
    QImage checks(96, 96, QImage::Format_RGB32);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // White where x + y is even, black where it is odd. Each 8 × 8 block thus holds 32
            // pixels of either, with an average of 127.5, while no single source pixel is anywhere
            // near grey.
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    ASSERT_TRUE(checks.save(source));
    const auto redact = toolAction(QStringLiteral("tools.image.redact"));
    const RunRecord run = runWith(*redact,
                                  source,
                                  { { QStringLiteral("rects"), QStringLiteral("0,0,0.5,0.5") },
                                    { QStringLiteral("style"), QStringLiteral("pixelate") } });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    // A 48 × 48 box: 8-pixel blocks, each the grey of the checks it hides.
    for (const QPoint at : { QPoint(0, 0), QPoint(7, 7), QPoint(20, 33), QPoint(47, 47) }) {
        EXPECT_TRUE(isColour(out.pixel(at), QColor(128, 128, 128), 30)) << at.x() << "," << at.y();
    }
    // These are opposite corners of the block that spans 8 to 15 on both axes. They must match
    // exactly, since any difference would mean that blocks are blended into each other when they
    // are enlarged.
    EXPECT_EQ(out.pixel(8, 8), out.pixel(15, 15));
    // Outside the box the checks are untouched.
    EXPECT_EQ(out.pixel(60, 60) & 0xFFFFFF, 0xFFFFFFu);
    // 61 + 60 is odd, hence black, next to the white pixel at (60, 60). A blur or a resize of the
    // whole picture would have greyed both.
    EXPECT_EQ(out.pixel(61, 60) & 0xFFFFFF, 0u);
}

TEST(RedactAction, KeepsTransparencyOutsideTheBoxes)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("logo.png"));
    makeAlphaPng(source, QSize(80, 80));
    const auto redact = toolAction(QStringLiteral("tools.image.redact"));
    // A quarter of 80 pixels, so the box covers 0 to 19 on both axes.
    const RunRecord run = runWith(*redact, source, { { QStringLiteral("rects"), QStringLiteral("0,0,0.25,0.25") } });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("logo-redacted.png") });
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    ASSERT_TRUE(out.hasAlphaChannel());
    EXPECT_EQ(qAlpha(out.pixel(40, 75)), 0);
    // Alpha is compared too: the fill must be fully opaque, or what lies beneath could show
    // through.
    EXPECT_EQ(out.pixel(10, 10), qRgba(0, 0, 0, 255));
}

// Opaque words on a transparent picture (a signature, a logo): each block of
// the box holds only the average of what it hides, so no stroke of the words
// survives, whatever the blocks' own transparency.
TEST(RedactAction, PixelationReplacesWhatItHidesOnTransparentPictures)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("signature.png"));
    const QColor ink(20, 40, 200);
    QImage words(160, 48, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it must be cleared before the text is painted on it.
    words.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is saved and read.
        QPainter painter(&words);
        QFont font;
        // A size in pixels does not depend on the screen's resolution, which keeps the amount of
        // ink comparable between machines.
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(0, 0, 160, 48), Qt::AlignCenter, QStringLiteral("Secret Name"));
    }
    ASSERT_TRUE(words.save(source));
    const auto redact = toolAction(QStringLiteral("tools.image.redact"));
    const RunRecord run = runWith(*redact,
                                  source,
                                  { { QStringLiteral("rects"), QStringLiteral("0,0,1,1") },
                                    { QStringLiteral("style"), QStringLiteral("pixelate") } });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    // The loops below read both pictures at the same coordinates, so a different size must stop
    // the test first.
    ASSERT_EQ(out.size(), words.size());

    // Output pixel (x, y) shows block (⌊(x + ½)·sw ÷ W⌋, ⌊(y + ½)·sh ÷ H⌋) of
    // the small picture; each block's average opacity, from the source.
    const QSize small = imageedit::RedactAction::pixelation(160, 48).small;
    const auto blockOf = [&](int x, int y) {
        // The half-pixel formula multiplied through by two, so that integer division does the
        // rounding down. With 20 blocks across 160 pixels, x = 7 gives 15 · 20 ÷ 320 = 0 and x = 8
        // gives 17 · 20 ÷ 320 = 1.
        return QPoint((2 * x + 1) * small.width() / (2 * 160), (2 * y + 1) * small.height() / (2 * 48));
    };
    QMap<std::pair<int, int>, std::pair<double, int>> coverage;
    int inked = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 160; ++x) {
            const QPoint block = blockOf(x, y);
            // The first visit to a block inserts a zero sum and a zero count, and later pixels add
            // to the same entry through these references.
            auto &[sum, count] = coverage[{ block.x(), block.y() }];
            sum += qAlpha(words.pixel(x, y));
            ++count;
            // Counts fully opaque pixels alone, so faint antialiased edges cannot pass for words.
            inked += qAlpha(words.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    ASSERT_GT(inked, 50); // the words are there to be hidden
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 160; ++x) {
            const QPoint block = blockOf(x, y);
            // The first pass visited the same pixels with the same formula, so each block is
            // present and its count is above zero.
            const auto [sum, count] = coverage.value({ block.x(), block.y() });
            const double average = sum / count;
            // A limit on the fixture, not on the action. With an average below 200 and a tolerance
            // of 40, a block's alpha stays below 240, so a pixel at 255 in the ink's colour could
            // be nothing but a surviving stroke. A heavier font would blur that distinction.
            ASSERT_LT(average, 200.0) << "the fixture's words are too heavy";
            const QRgb pixel = out.pixel(x, y);
            ASSERT_NEAR(qAlpha(pixel), average, 40) << x << "," << y;
            ASSERT_FALSE(qAlpha(pixel) == 255 && isColour(pixel, ink, 10)) << x << "," << y;
        }
    }
}

TEST(AnnotateAction, RefusesUnreadableOrEmptyShapes)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.png"));
    makeFilledPng(source, QSize(40, 30), Qt::white);
    const auto annotate = toolAction(QStringLiteral("tools.image.annotate"));
    // In turn: no option, a list that reads correctly but holds no marks, a mark of an unknown
    // kind, and text that is not JSON. All of them must end in the same error.
    const std::optional<QString> shapes[] = {
        std::nullopt,
        QStringLiteral("[]"),
        QStringLiteral(R"([{"kind":"circle","points":[[0,0],[1,1]],"color":"#FF0000","width":0.01}])"),
        QStringLiteral("nonsense"),
    };
    for (const auto &text : shapes) {
        actions::ActionOptions options;
        // The absent case leaves the key out, which is not the same input as an empty text.
        if (text) {
            options.insert(QStringLiteral("shapes"), *text);
        }
        EXPECT_EQ(runWith(*annotate, source, options).actionError(), ActionError::nothingToDo())
            << text.value_or(QStringLiteral("(absent)")).toStdString();
    }
    // Checked once after all four refusals, and before the run below adds a file to the folder.
    EXPECT_EQ(filesIn(dir), QStringList { QStringLiteral("photo.png") });

    // The counterpart to the refusals: the same source with one good mark succeeds, so it was the
    // shapes text that was refused and not the picture.
    const RunRecord drawn = runWith(
        *annotate,
        source,
        { { QStringLiteral("shapes"),
            QStringLiteral(R"([{"kind":"rect","points":[[0.1,0.1],[0.9,0.9]],"color":"#FF0000","width":0.05}])") } });
    ASSERT_TRUE(drawn.result) << actions::describeError(drawn.error).toStdString();
    EXPECT_EQ(drawn.outputNames(), QStringList { QStringLiteral("photo-marked.png") });
}

TEST(AnnotationRenderer, SizesStrokesHeadsAndTextFromThePicture)
{
    imageedit::Annotation arrow;
    arrow.kind = imageedit::Annotation::Kind::arrow;
    arrow.width = 0.005;
    // Widths are fractions of the shorter side: 0.005 · 300 = 1.5, where the longer side would
    // have given 2.
    EXPECT_DOUBLE_EQ(imageedit::AnnotationRenderer::strokeWidth(arrow, 400, 300), 1.5);
    // Four times the stroke of 1.5.
    EXPECT_DOUBLE_EQ(imageedit::AnnotationRenderer::arrowHeadLength(arrow, 400, 300), 6.0);
    imageedit::Annotation text;
    text.kind = imageedit::Annotation::Kind::text;
    text.width = 0.004;
    // The stroke would be 0.004 · 300 = 1.2, and six times that is 7.2, so the result is the lower
    // limit for readable text.
    EXPECT_DOUBLE_EQ(imageedit::AnnotationRenderer::textSize(text, 400, 300), 10.0);
    text.width = 0.0001; // thinner than a pixel: strokes get one pixel
    EXPECT_DOUBLE_EQ(imageedit::AnnotationRenderer::strokeWidth(text, 400, 300), 1.0);
    text.width = 0.05;
    // Above that limit the size grows with the stroke: 0.05 · 300 = 15, times six.
    EXPECT_DOUBLE_EQ(imageedit::AnnotationRenderer::textSize(text, 400, 300), 90.0);
}

TEST(AnnotationRenderer, DrawsEachKindWhereItsPointsSay)
{
    using Kind = imageedit::Annotation::Kind;
    const QColor blue(43, 91, 215);
    // Points are fractions of a 400 × 300 picture. The box rows check that an outline is not
    // filled. The ellipse gives its corners in reverse and must still land in the same box,
    // leaving the box's corner white. An arrow with one point must leave its start unmarked, and a
    // text mark with an empty text must still render without failing.
    const struct {
        Kind kind;
        QList<QList<double>> points;
        std::optional<QString> text;
        QList<QPoint> coloured;
        QList<QPoint> untouched;
    } cases[] = {
        // A box from (100, 75) to (300, 225), 6 pixels wide.
        { Kind::rect, { { 0.25, 0.25 }, { 0.75, 0.75 } }, {}, { { 100, 150 }, { 200, 75 } }, { { 200, 150 } } },
        { Kind::ellipse,
          { { 0.75, 0.75 }, { 0.25, 0.25 } },
          {},
          { { 100, 150 }, { 200, 225 } },
          { { 100, 75 }, { 200, 150 } } },
        { Kind::pen,
          { { 0.1, 0.5 }, { 0.5, 0.5 }, { 0.5, 0.9 } },
          {},
          { { 100, 150 }, { 200, 240 } },
          { { 300, 150 } } },
        // An arrow to the right ending at (300, 150): its head widens behind the tip.
        { Kind::arrow,
          { { 0.25, 0.5 }, { 0.75, 0.5 } },
          {},
          { { 200, 150 }, { 285, 154 } },
          { { 320, 150 }, { 200, 165 } } },
        { Kind::arrow, { { 0.25, 0.5 } }, {}, {}, { { 100, 150 } } },
        { Kind::text, { { 0.1, 0.1 } }, QStringLiteral("HHHH"), {}, { { 30, 20 } } },
        { Kind::text, { { 0.1, 0.1 } }, QString(), {}, {} },
    };
    for (const auto &c : cases) {
        imageedit::Annotation mark;
        mark.kind = c.kind;
        mark.points = c.points;
        mark.color = QStringLiteral("#2B5BD7");
        // 0.02 of the shorter side is a stroke of 6 pixels, about 3 on either side of the line, so
        // the sampled points on a line lie well inside the colour.
        mark.width = 0.02;
        mark.text = c.text;
        QImage white(400, 300, QImage::Format_RGB32);
        white.fill(Qt::white);
        const auto drawn = imageedit::AnnotationRenderer::render({ mark }, image::Image::fromQImage(white));
        ASSERT_TRUE(drawn);
        const QImage out = drawn->toQImage();
        ASSERT_EQ(out.size(), QSize(400, 300));
        // The opaque input must come back opaque, although marks are blended onto it with soft
        // edges.
        EXPECT_FALSE(out.hasAlphaChannel());
        const std::string kind = imageedit::Annotation::kindName(c.kind).toStdString();
        for (const QPoint &at : c.coloured) {
            EXPECT_TRUE(isColour(out.pixel(at), blue)) << kind << " at " << at.x() << "," << at.y();
        }
        for (const QPoint &at : c.untouched) {
            EXPECT_TRUE(isColour(out.pixel(at), Qt::white, 5)) << kind << " at " << at.x() << "," << at.y();
        }
        // How a glyph looks depends on the installed font, so text is judged by where its ink
        // falls and how much there is, not by fixed points.
        if (c.kind == Kind::text && c.text && !c.text->isEmpty()) {
            // 36-pixel letters hang below and to the right of (40, 30).
            int inside = 0;
            int outside = 0;
            for (int y = 0; y < 300; ++y) {
                for (int x = 0; x < 400; ++x) {
                    if (isColour(out.pixel(x, y), blue)) {
                        // The conditional picks one of the two counters and the increment applies
                        // to that one. Pale edge pixels outside the colour tolerance count for
                        // neither.
                        ++(x >= 40 && y >= 30 && y <= 70 ? inside : outside);
                    }
                }
            }
            EXPECT_GT(inside, 100) << kind;
            EXPECT_EQ(outside, 0) << kind;
        }
    }
}

TEST(AnnotationRenderer, HighlightTintsAndLeavesEarlierMarksVisible)
{
    imageedit::Annotation line;
    line.kind = imageedit::Annotation::Kind::pen;
    line.points = { { 0, 0.5 }, { 1, 0.5 } };
    line.color = QStringLiteral("#000000");
    line.width = 0.05;
    imageedit::Annotation highlight;
    highlight.kind = imageedit::Annotation::Kind::highlight;
    // On 200 × 100 this is the box from (40, 20) to (160, 80), which the black line runs through.
    highlight.points = { { 0.2, 0.2 }, { 0.8, 0.8 } };
    // This is 255, 235, 59. Blended at 35 % over white, green becomes 0.65 · 255 + 0.35 · 235 =
    // 248 and blue 0.65 · 255 + 0.35 · 59 = 186.
    highlight.color = QStringLiteral("#FFEB3B");
    highlight.width = 0.01;
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    // List order matters: the highlight comes second and so lies over the line. The same blend
    // over black gives a grey of about 75, below the limit of 100 used further down, whereas an
    // opaque highlight would be far brighter.
    const auto drawn = imageedit::AnnotationRenderer::render({ line, highlight }, image::Image::fromQImage(white));
    ASSERT_TRUE(drawn);
    const QImage out = drawn->toQImage();
    // White under 35 % yellow keeps red and green and loses a third of blue.
    EXPECT_TRUE(isColour(out.pixel(100, 30), QColor(255, 248, 186), 8));
    // The black line under the highlight still shows dark.
    EXPECT_LT(qGray(out.pixel(100, 50)), 100);
    // Outside both the highlight's box and the line, so the tint must not reach it.
    EXPECT_TRUE(isColour(out.pixel(10, 10), Qt::white, 2));
}

namespace {

// The Exif, IPTC and resolution an output kept, as libvips and Exiv2 read
// them.
struct KeptMetadata {
    bool dateTaken = false;
    bool position = false;
    // Stays empty when the file has no caption record.
    QString caption;
    int dpi = 0;
};

// Reads a finished output with two libraries: libvips gives the Exif fields and the resolution,
// Exiv2 the IPTC caption. A file that either of them cannot open throws, which fails the calling
// test.
KeptMetadata keptIn(const QString &path)
{
    KeptMetadata kept;
    const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    // A type of zero means that the field is absent. The test needs to know whether the date
    // survived, not what it says.
    kept.dateTaken = vips_image_get_typeof(image.get_image(), "exif-ifd2-DateTimeOriginal") != 0;
    kept.position = vips_image_get_typeof(image.get_image(), "exif-ifd3-GPSLatitude") != 0;
    // libvips keeps the resolution in pixels per millimetre, so 300 dpi is about 11.811. Rounding
    // matters because the product may come out just under 300, which a plain cast would cut to
    // 299.
    kept.dpi = int(std::lround(image.xres() * 25.4));
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // The IPTC container is empty until the metadata has been read.
    file->readMetadata();
    const auto caption = file->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    // A missing key yields the end iterator, which must not be dereferenced.
    if (caption != file->iptcData().end()) {
        kept.caption = QString::fromStdString(caption->toString());
    }
    return kept;
}

} // namespace

// Photoshop's thumbnail, a camera's preview in its maker note and the XMP
// thumbnail show the whole picture: a redacted or cropped copy that kept one
// would give away what was hidden or cut, and compression keeps none either.
// What stays is Exif (GPS included), the IPTC records and the resolution.
TEST(EditorActions, CopiesKeepNoHiddenPreviewOfTheSource)
{
    TempDir dir;
    JpegExtras extras;
    // A value of its own to look for in the JPEG outputs at the end of each round.
    extras.dpi = 300;
    const HiddenPreviewFiles files
        = makeHiddenPreviewFiles(dir.path(), QStringLiteral("harbour"), QSize(240, 160), extras);
    const HiddenPreviews &previews = files.previews;

    const actions::ActionOptions blackBox { { QStringLiteral("rects"), QStringLiteral("0.1,0.1,0.3,0.3") } };
    const actions::ActionOptions pixelated { { QStringLiteral("rects"), QStringLiteral("0.5,0.5,0.4,0.4") },
                                             { QStringLiteral("style"), QStringLiteral("pixelate") } };
    const actions::ActionOptions corner { { QStringLiteral("rect"), QStringLiteral("0,0,0.5,0.5") } };
    const auto level = [](const char *value) {
        return actions::ActionOptions { { QStringLiteral("level"), QString::fromLatin1(value) } };
    };
    using Files = HiddenPreviewFiles;
    const struct {
        const char *action;
        actions::ActionOptions options;
        // A pointer to member names which of the prepared files a row uses, so the table can be
        // written without repeating paths. It is compared again below to recognise the JPEG rows.
        QString Files::*carrier;
        bool exif; // the date taken and the position
        // Without a value, the caption is not checked for that row.
        std::optional<bool> iptc; // the caption
    } cases[] = {
        { "tools.image.redact", blackBox, &Files::jpeg, true, true },
        { "tools.image.redact", blackBox, &Files::png, true, false },
        { "tools.image.redact", blackBox, &Files::heic, true, false },
        { "tools.image.redact", pixelated, &Files::jpeg, true, true },
        { "tools.image.crop", corner, &Files::jpeg, true, true },
        { "tools.image.crop", corner, &Files::png, true, false },
        { "tools.image.crop", corner, &Files::heic, true, false },
        // libvips writes no Exif into a TIFF, and its IPTC records there cut
        // short.
        { "tools.image.crop", corner, &Files::tiff, false, std::nullopt },
        { "tools.compress", level("balanced"), &Files::jpeg, true, true },
        { "tools.compress", level("strong"), &Files::jpeg, true, true },
        { "tools.compress", level("lossless"), &Files::jpeg, true, true },
        { "tools.compress", level("balanced"), &Files::heic, true, false },
        // A palette PNG, and a lossless rewrite of any type but JPEG and
        // HEIC, keep no Exif at all.
        { "tools.compress", level("balanced"), &Files::png, false, false },
        { "tools.compress", level("lossless"), &Files::png, false, false },
    };
    for (const auto &c : cases) {
        const QString source = files.*c.carrier;
        const QString label
            = QStringLiteral("%1 %2 of %3")
                  .arg(QString::fromLatin1(c.action), c.options.values().join(u' '), QFileInfo(source).fileName());
        // The assertions below are shared by all rows, so the trace names the action, options and
        // source of the one that failed.
        SCOPED_TRACE(label.toStdString());
        const RunRecord run = runWith(*toolAction(QString::fromLatin1(c.action)), source, c.options);
        ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
        const QString output = run.result->outputs.first().toLocalFile();
        const QByteArray bytes = readAll(output);
        // The search runs over the raw bytes of the output, so a preview is found wherever it
        // sits, even in a block that no metadata reader would report.
        const QStringList found = previews.foundIn(bytes);
        EXPECT_TRUE(found.isEmpty()) << found.join(u',').toStdString();
        // The signature and resource number that open Photoshop's thumbnail record. This catches a
        // record that was kept with altered picture data, which the byte search above would miss.
        // The next check does the same for the XMP thumbnail's prefix.
        EXPECT_FALSE(bytes.contains("8BIM\x04\x0c"));
        EXPECT_FALSE(bytes.contains("xmpGImg"));
        const KeptMetadata kept = keptIn(output);
        EXPECT_EQ(kept.dateTaken, c.exif);
        EXPECT_EQ(kept.position, c.exif);
        if (c.iptc) {
            // Where the format is expected to lose the caption, the text must be empty, so a
            // caption that unexpectedly survives fails too.
            EXPECT_EQ(kept.caption, *c.iptc ? QStringLiteral("Harbour at dawn") : QString());
        }
        if (c.carrier == &Files::jpeg) {
            EXPECT_EQ(kept.dpi, 300);
            // The ordinary Exif thumbnail must be gone as well, even though the other Exif fields
            // stay.
            EXPECT_FALSE(readMetadata(output).thumbnail);
        }
        // Several rows run one action on the same source, so each output is removed before the
        // next row could meet it.
        QFile::remove(output);
    }
}
