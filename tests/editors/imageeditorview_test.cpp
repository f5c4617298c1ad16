// The crop, redact and annotate editor's view on the offscreen platform:
// where the picture lies, pointer drags, what is painted, the buttons and
// keys, and the Arabic layout. Renders go to <build>/test-renders.

#include "editors/editormodel.h"
#include "editors/editorwindow.h"
#include "editors/editorwindowcontroller.h"
#include "editors/imageeditorcanvas.h"
#include "editors/imageeditorview.h"

#include "imageedit/annotationrenderer.h"
#include "imageedit/redactaction.h"
#include "support/actionrun.h"
#include "support/contrast.h"
#include "support/languagescope.h"
#include "support/linecontrols.h"
#include "support/testsupport.h"
#include "support/toolaction.h"
#include "ui/colourswatch.h"
#include "ui/darkstyle.h"
#include "ui/greensegmented.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace ostrel;
using actions::ActionOptions;
using actions::EditorKind;
using editors::EditorModel;
using editors::EditorWindow;
using editors::ImageEditorCanvas;
using editors::ImageEditorView;
using localisation::L10n;
using Tool = EditorModel::Tool;

namespace {

// A picture of one colour per quarter, so that renders show its place.
QImage picture(QSize size)
{
    // The picture is filled whole with blue first, so the top right and bottom left quarters keep
    // it; the two fills below cover only the other two quarters. At 200 × 100 the left half is
    // (200, 160, 60) down to y = 49 and (40, 90, 160) from y = 50, which the pixelation checks
    // further down rely on.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(200, 160, 60));
    painter.fillRect(QRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2), QColor(60, 150, 90));
    return image;
}

// Hands back a bare pointer, so each caller must place it with an owner: the painting test holds
// it in a unique_ptr, the others pass it to an ImageEditorView. Title and symbol are the crop ones
// for every kind, so a test must not tell kinds apart by them.
EditorModel *modelOf(EditorKind kind, int count = 1, QImage image = picture({ 600, 400 }))
{
    return new EditorModel(kind, std::move(image), count, u"Crop"_s, u"crop"_s);
}

// Runs a whole drag on the model without pointer events. The points are fractions of the picture,
// 0 to 1, not pixels: (0.3, 0.2) to (0.7, 0.8) on 1200 × 800 pixels spans 480 × 480. What the
// commit adds depends on the kind and the tool, so the tool, colour and width have to be set
// beforehand.
void drag(EditorModel &model, QPointF from, QPointF to)
{
    model.setDragStart(from);
    model.setDragNow(to);
    model.commitDrag();
}

// An editor view in its window, with the answers it gives recorded.
struct Editor {
    // Both callbacks capture this, so an Editor has to stay where it was built and outlive its
    // view. They only record, which lets a test count the answers after a click or a key.
    explicit Editor(EditorModel *model)
        : view(new ImageEditorView(
              model,
              [this](const ActionOptions &options) { done.append(options); },
              [this] { ++cancelled; },
              editors::EditorWindowController::swatches))
        , window(u"Crop"_s, view)
    {
        // The tests read positions and sizes straight after construction. Qt delivers layout
        // requests as posted events, so the queue is worked off here; without that the canvas
        // could still have its size from before the layout.
        window.show();
        QCoreApplication::processEvents();
    }

    EditorModel &model() const { return view->model(); }

    // The position is in the canvas's own coordinates. Following Qt's convention, button is the
    // one that caused the event and buttons are those held afterwards: left and left for a press,
    // none and left for a move, left and none for a release.
    void send(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget *canvas = view->canvas();
        QMouseEvent event(type, position, canvas->mapToGlobal(position), button, buttons, Qt::NoModifier);
        // sendEvent delivers at once rather than queueing, so the model can be checked on the next
        // line.
        QCoreApplication::sendEvent(canvas, &event);
    }

    // The order of these fields matters: members are built in this order and destroyed in reverse.
    // The two records exist before the view that gets the callbacks and go after the window, and
    // view must come before window because the window's constructor takes it.
    QList<ActionOptions> done;
    int cancelled = 0;
    ImageEditorView *view;
    EditorWindow window;
};

// Saves the widget as a PNG for people to look at; no test reads it back. The name carries no
// extension, and an earlier render of the same name is overwritten.
void saveRender(QWidget &widget, const QString &name)
{
    const QString folder = QStringLiteral(OSTREL_RENDER_DIR);
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + u'/' + name + u".png");
}

TEST(ImageEditorView, ThePictureFillsTheAreaLessItsInset)
{
    struct Case {
        QSizeF area;
        QSizeF picture;
        QRectF expected;
    };
    // The expected numbers follow from 12 pixels of inset on each side, the smaller of the two
    // scales, and centring. First case: the scales are 776 / 2000 = 0.388 and 376 / 1000 = 0.376,
    // so 752 × 376 results, with (800 - 752) / 2 = 24 on the left. Second: 776 / 20 = 38.8 wins
    // over 75.2, giving 776 × 194 at y = (400 - 194) / 2 = 103.
    const Case cases[] = {
        // 776 × 376 available: the height limits a 2:1 picture.
        { { 800, 400 }, { 2000, 1000 }, { 24, 12, 752, 376 } },
        // Small pictures grow to the available width.
        { { 800, 400 }, { 20, 5 }, { 12, 103, 776, 194 } },
        // A tiny area still leaves 10 × 10.
        { { 20, 20 }, { 100, 100 }, { 5, 5, 10, 10 } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ImageEditorCanvas::fittedRect(c.area, c.picture), c.expected);
    }
    // Points outside the picture are held to its edge: x = -30 lies left of 24 and gives 0, y =
    // 500 lies below 12 + 376 = 388 and gives 1. The next point is the centre: (400 - 24) / 752 =
    // 0.5 and (200 - 12) / 376 = 0.5.
    EXPECT_EQ(ImageEditorCanvas::normalized({ -30, 500 }, { 24, 12, 752, 376 }), QPointF(0, 1));
    EXPECT_EQ(ImageEditorCanvas::normalized({ 400, 200 }, { 24, 12, 752, 376 }), QPointF(0.5, 0.5));
}

TEST(ImageEditorView, PointerDragsBecomeMarksAndWorkOnTheNearestEdge)
{
    test::LanguageScope english(L10n::Language::en);
    Editor editor(modelOf(EditorKind::crop));
    const QRectF picture = editor.view->canvas()->fittedRect();
    // The drag starts one pixel left of the picture, which has to be a place still on the canvas.
    ASSERT_GT(picture.left(), 1);

    // Begun left of the picture, it begins at x = 0.
    const QPointF start(picture.left() - 1, picture.center().y());
    // The end lies at half the width and a quarter of the height above the bottom. Together with a
    // start at the middle of the left side this makes x = 0, y = 0.5, w = 0.5 and h = 0.75 - 0.5 =
    // 0.25.
    const QPointF end(picture.center().x(), picture.bottom() - picture.height() / 4);
    editor.send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    editor.send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(editor.model().draftRect()) << "the rectangle is drawn while dragging";
    // A draft is not yet a mark: Apply has to wait for the release, which commits it.
    EXPECT_FALSE(editor.view->applyButton()->isEnabled());
    editor.send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(editor.model().crop());
    // The clamped edge is exactly 0, so this is compared tightly, while the other values get a
    // tolerance of 0.01.
    EXPECT_DOUBLE_EQ(editor.model().crop()->x, 0.0);
    EXPECT_NEAR(editor.model().crop()->w, 0.5, 0.01);
    EXPECT_NEAR(editor.model().crop()->y, 0.5, 0.01);
    EXPECT_NEAR(editor.model().crop()->h, 0.25, 0.01);
    // A start left behind after the release would make the next move look like part of the same
    // drag.
    EXPECT_FALSE(editor.model().dragStart());

    // The pen follows every position.
    Editor pen(modelOf(EditorKind::annotate));
    // The tool has to be chosen before the press, since the press already records the pen's first
    // point.
    pen.model().setTool(Tool::pen);
    const QRectF area = pen.view->canvas()->fittedRect();
    const QList<QPointF> points { area.topLeft() + QPointF(10, 10), area.center(), area.bottomRight() - QPointF(10, 10) };
    pen.send(QEvent::MouseButtonPress, points[0], Qt::LeftButton, Qt::LeftButton);
    pen.send(QEvent::MouseMove, points[1], Qt::NoButton, Qt::LeftButton);
    pen.send(QEvent::MouseMove, points[2], Qt::NoButton, Qt::LeftButton);
    // The press gives one point and each of the two moves another. The release repeats the last
    // position and must not add a fourth, hence three points again in the finished shape.
    EXPECT_EQ(pen.model().penPoints().size(), 3);
    pen.send(QEvent::MouseButtonRelease, points[2], Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(pen.model().shapes().size(), 1);
    EXPECT_EQ(pen.model().shapes().first().points.size(), 3);
    EXPECT_EQ(pen.view->canvas()->cursor().shape(), Qt::CrossCursor);
}

TEST(ImageEditorView, ApplyFollowsTheKindTheCountAndTheMarks)
{
    test::LanguageScope english(L10n::Language::en);
    struct Case {
        EditorKind kind;
        int count;
        QString title;
    };
    // Only crop and redact name the number of images, and only above one: annotate with three
    // images still says plain "Apply".
    const Case cases[] = {
        { EditorKind::crop, 3, u"Apply to 3 images"_s },
        { EditorKind::redact, 2, u"Apply to 2 images"_s },
        { EditorKind::annotate, 3, u"Apply"_s },
        { EditorKind::crop, 1, u"Apply"_s },
        { EditorKind::redact, 1, u"Apply"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind.rawValue().toStdString());
        Editor editor(modelOf(c.kind, c.count));
        QAbstractButton *apply = editor.view->applyButton();
        EXPECT_EQ(apply->text(), c.title);
        // The button has a least width and grows only when its title needs more.
        EXPECT_EQ(apply->width(), std::max(ImageEditorView::applyWidth, apply->sizeHint().width()));
        EXPECT_FALSE(apply->isEnabled());
        if (c.kind == EditorKind::annotate) {
            // Chosen here so that the drag below makes a shape whatever tool the editor starts
            // with.
            editor.model().setTool(Tool::rect);
        }
        // The drag goes to the model directly, so this also checks that the button follows the
        // model's changes and not just the canvas's pointer events.
        drag(editor.model(), { 0.1, 0.1 }, { 0.5, 0.5 });
        EXPECT_TRUE(apply->isEnabled());
        QTest::mouseClick(editor.view->undoButton(), Qt::LeftButton);
        EXPECT_FALSE(apply->isEnabled()) << "undoing the last mark disables it again";
    }
    // Arabic keeps Western digits, and its longer title is shown whole.
    test::LanguageScope arabic(L10n::Language::ar);
    // The expected Arabic title is taken from applyTitle itself, so the wording can change without
    // breaking the test; only the digits and the fit are fixed.
    EXPECT_TRUE(ImageEditorView::applyTitle(EditorKind::crop, 12).contains(u"12"_s));
    Editor editor(modelOf(EditorKind::crop, 3));
    QAbstractButton *apply = editor.view->applyButton();
    EXPECT_EQ(apply->text(), ImageEditorView::applyTitle(EditorKind::crop, 3));
    EXPECT_GE(apply->width(), apply->sizeHint().width()) << "the title is not cut";
    EXPECT_GE(apply->width(), ImageEditorView::applyWidth);
}

TEST(ImageEditorView, EscapeCancelsReturnAppliesWhenEnabledAndCtrlZUndoes)
{
    test::LanguageScope english(L10n::Language::en);
    Editor editor(modelOf(EditorKind::annotate));
    QWidget *view = editor.view;

    // Nothing has been drawn yet, so Apply is disabled here and the key must not reach the
    // callback.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(editor.done.isEmpty()) << "a disabled Apply takes no Return";

    editor.model().setTool(Tool::rect);
    drag(editor.model(), { 0.1, 0.1 }, { 0.3, 0.3 });
    drag(editor.model(), { 0.5, 0.5 }, { 0.7, 0.7 });
    // Two rectangles are drawn and one undo must take back just one of them. Leaving one also
    // keeps Apply enabled for the Enter key below.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.model().shapes().size(), 1);

    // From a control, the keys still reach the editor.
    editor.model().setTool(Tool::text);
    // The text field is shown only while the text tool is chosen, so that tool is set first. Enter
    // on the keypad is a key of its own, apart from Return, and comes with the keypad modifier;
    // both have to apply, even while a line edit would receive the key.
    QTest::keyClick(editor.view->textField(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(editor.done.size(), 1);
    // What the callback receives must be the options the model gives for its present marks.
    EXPECT_EQ(editor.done.first(), editor.model().options());

    // Sent to a segment of the picker, not to the view, to show that Escape gets past a button as
    // well.
    QTest::keyClick(editor.view->picker()->segments().first(), Qt::Key_Escape);
    EXPECT_EQ(editor.cancelled, 1);
}

TEST(ImageEditorView, TheControlsWriteTheModel)
{
    test::LanguageScope english(L10n::Language::en);
    Editor crop(modelOf(EditorKind::crop));
    // Tests pick segments by position. For crop, 0 is the free form, which leaves the aspect
    // unset, and 1 is the square. Reordering the choices means changing the indices here and in
    // the ratio test.
    QTest::mouseClick(crop.view->picker()->segments().at(1), Qt::LeftButton);
    EXPECT_EQ(crop.model().aspect(), 1.0);
    QTest::mouseClick(crop.view->picker()->segments().at(0), Qt::LeftButton);
    EXPECT_FALSE(crop.model().aspect());
    EXPECT_EQ(crop.view->hint()->text(), L10n::text(u"editor.crop.hint"));

    Editor redact(modelOf(EditorKind::redact));
    // For redact, segment 0 is the black style and 1 the pixelated one.
    QTest::mouseClick(redact.view->picker()->segments().at(1), Qt::LeftButton);
    EXPECT_TRUE(redact.model().pixelate());

    Editor annotate(modelOf(EditorKind::annotate));
    ASSERT_EQ(annotate.view->swatches().size(), 6);
    EXPECT_TRUE(annotate.view->swatches().first()->isChosen()) << "the default red";
    QTest::mouseClick(annotate.view->swatches().at(4), Qt::LeftButton);
    EXPECT_EQ(annotate.model().color(), u"#FFFFFF"_s);
    // The choice is exclusive: taking the fifth swatch has to release the first.
    EXPECT_TRUE(annotate.view->swatches().at(4)->isChosen());
    EXPECT_FALSE(annotate.view->swatches().first()->isChosen());
    EXPECT_EQ(annotate.view->swatches().at(4)->accessibleName(), u"#FFFFFF"_s);

    // The slider counts in whole steps and the model's width is a double, so the test fixes the
    // end of the conversion: the slider's maximum must give exactly maximumWidth.
    annotate.view->widthSlider()->setValue(annotate.view->widthSlider()->maximum());
    EXPECT_DOUBLE_EQ(annotate.model().width(), ImageEditorView::maximumWidth);

    // The text tool shows the text to place instead of the hint.
    EXPECT_FALSE(annotate.view->textField()->isVisibleTo(annotate.view));
    EXPECT_TRUE(annotate.view->hint()->isVisibleTo(annotate.view));
    // Segment 5 is the text tool, as the next line confirms.
    QTest::mouseClick(annotate.view->picker()->segments().at(5), Qt::LeftButton);
    EXPECT_EQ(annotate.model().tool(), Tool::text);
    EXPECT_TRUE(annotate.view->textField()->isVisibleTo(annotate.view));
    EXPECT_FALSE(annotate.view->hint()->isVisibleTo(annotate.view));
    EXPECT_EQ(annotate.view->textField()->text(), u"Note"_s);
    // With the old text selected, typing replaces it. Otherwise "Hi" would be added to "Note" and
    // the model would not hold "Hi" alone.
    annotate.view->textField()->selectAll();
    QTest::keyClicks(annotate.view->textField(), u"Hi"_s);
    EXPECT_EQ(annotate.model().text(), u"Hi"_s);
}

TEST(ImageEditorView, TheArrowHeadSpreadsAPiOverSevenEitherSideOfTheShaft)
{
    // The shaft runs 100 pixels to the right and the head's sides are 8 long. Each back corner
    // lies 8 · cos(π/7) ≈ 7.21 behind the tip and 8 · sin(π/7) ≈ 3.47 to the side, so about
    // (102.79, 53.47) and (102.79, 46.53). The order is tip, corner with the larger y, corner with
    // the smaller.
    const QPolygonF head = imageedit::AnnotationRenderer::arrowHead({ 10, 50 }, { 110, 50 }, 8);
    ASSERT_EQ(head.size(), 3);
    const double back = 8 * std::cos(std::numbers::pi / 7);
    const double side = 8 * std::sin(std::numbers::pi / 7);
    EXPECT_EQ(head[0], QPointF(110, 50));
    EXPECT_NEAR(head[1].x(), 110 - back, 1e-9);
    EXPECT_NEAR(head[1].y(), 50 + side, 1e-9);
    EXPECT_NEAR(head[2].x(), 110 - back, 1e-9);
    EXPECT_NEAR(head[2].y(), 50 - side, 1e-9);
}

TEST(ImageEditorView, MarksArePaintedAtTheirPlaces)
{
    // The area is the whole image, so a mark's fractions become pixels by multiplying by 200 and
    // 100.
    const QRectF area(0, 0, 200, 100);
    // Draws the marks on plain white, not on the model's picture. Whatever is not white afterwards
    // was put there by drawMarks, including the picture's colours under a pixelated box, which it
    // must take from the model.
    const auto paint = [&area](const EditorModel &model) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        ImageEditorCanvas::drawMarks(painter, model, area);
        return image;
    };
    // The usual blend of one colour channel over another. Black at 0.55 over white gives 0 · 0.55
    // + 255 · 0.45 = 114.75, rounded to 115.
    const auto channel = [](double overlay, double alpha, double under = 255) {
        return int(std::lround(overlay * alpha + under * (1 - alpha)));
    };
    // Two steps of tolerance per channel absorb the painter's own rounding when it blends.
    const auto expectNear = [](QRgb pixel, QColor expected) {
        EXPECT_NEAR(qRed(pixel), expected.red(), 2);
        EXPECT_NEAR(qGreen(pixel), expected.green(), 2);
        EXPECT_NEAR(qBlue(pixel), expected.blue(), 2);
    };

    // Crop: the picture outside is shaded at 0.55, the inside left clear.
    std::unique_ptr<EditorModel> crop(modelOf(EditorKind::crop, 1, picture({ 200, 100 })));
    // The selection covers x from 50 to 150 and y from 20 to 80, so (10, 10) and (190, 90) lie
    // outside it and (100, 50) is its centre.
    drag(*crop, { 0.25, 0.2 }, { 0.75, 0.8 });
    QImage image = paint(*crop);
    const int shade = channel(0, 0.55);
    expectNear(image.pixel(10, 10), QColor(shade, shade, shade));
    expectNear(image.pixel(190, 90), QColor(shade, shade, shade));
    expectNear(image.pixel(100, 50), Qt::white);

    // Redact: black boxes, or the picture under them in flat blocks (a box
    // of 60 × 80 pixels: 10-pixel blocks).
    std::unique_ptr<EditorModel> redact(modelOf(EditorKind::redact, 1, picture({ 200, 100 })));
    // The box covers x from 20 to 80 and y from 10 to 90, so (50, 50) is inside and (150, 50)
    // outside.
    drag(*redact, { 0.1, 0.1 }, { 0.4, 0.9 });
    image = paint(*redact);
    expectNear(image.pixel(50, 50), Qt::black);
    expectNear(image.pixel(150, 50), Qt::white);
    // The style is changed after the box was drawn and still applies to it: it belongs to the
    // whole model, not to a single box.
    redact->setPixelate(true);
    image = paint(*redact);
    expectNear(image.pixel(50, 25), QColor(200, 160, 60));
    expectNear(image.pixel(50, 75), QColor(40, 90, 160));
    // Counted from the box's corner at (20, 10), blocks of 10 pixels make one that spans x 40 to
    // 49 and y 20 to 29. Both pixels lie in it, near opposite corners, and must be equal.
    EXPECT_EQ(image.pixel(41, 21), image.pixel(49, 29));
    expectNear(image.pixel(150, 50), Qt::white);

    // Annotate: a highlight at 0.35 of its colour, a rectangle's outline.
    std::unique_ptr<EditorModel> annotate(modelOf(EditorKind::annotate, 1, picture({ 200, 100 })));
    // Tool, colour and width are set before each drag because a mark keeps those it was made with:
    // the highlight below is still blue after the colour has changed to black.
    annotate->setTool(Tool::highlight);
    annotate->setColor(u"#0EA5E9"_s);
    drag(*annotate, { 0.5, 0.1 }, { 0.9, 0.9 });
    annotate->setTool(Tool::rect);
    annotate->setColor(u"#000000"_s);
    annotate->setWidth(0.03);
    drag(*annotate, { 0.1, 0.1 }, { 0.4, 0.9 });
    image = paint(*annotate);
    // The highlight covers x from 100 to 180. Its red is 14 · 0.35 + 255 · 0.65 = 170.65, so 171,
    // and its blue comes to 247 in the same way.
    expectNear(image.pixel(140, 50), QColor(channel(0x0E, 0.35), channel(0xA5, 0.35), channel(0xE9, 0.35)));
    // x = 20 is the rectangle's left side, so the pixel lies on its outline, while (50, 50) is in
    // the middle and shows that the shape is not filled.
    expectNear(image.pixel(20, 50), Qt::black);
    expectNear(image.pixel(50, 50), Qt::white);
}

TEST(ImageEditorView, ArabicMirrorsTheWindowAndItsPickers)
{
    test::LanguageScope arabic(L10n::Language::ar);
    for (const EditorKind kind : { EditorKind::crop, EditorKind::redact, EditorKind::annotate }) {
        SCOPED_TRACE(kind.rawValue().toStdString());
        Editor editor(modelOf(kind));
        EXPECT_EQ(editor.window.layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(editor.view->layoutDirection(), Qt::RightToLeft);
        // Cancel stands right of Apply.
        EXPECT_GT(editor.view->cancelButton()->mapTo(&editor.window, QPoint()).x(),
            editor.view->applyButton()->mapTo(&editor.window, QPoint()).x());
        // Every row of choices starts at the right, the redaction styles as
        // the ratios and the tools.
        const ui::GreenSegmented *picker = editor.view->picker();
        EXPECT_EQ(picker->layoutDirection(), Qt::RightToLeft);
        // The first choice has the larger x, since x counts from the left in either layout
        // direction.
        EXPECT_GT(picker->segments().at(0)->x(), picker->segments().at(1)->x());
        // The picker itself sits left of the undo button, as the toolbar's
        // end is on the left.
        EXPECT_LT(editor.view->undoButton()->mapTo(&editor.window, QPoint()).x(),
                  picker->mapTo(&editor.window, QPoint()).x());
    }
}

// Each editor as drawn, in both languages: the Undo arrow faces the way the
// language reads (the Arabic button is the English one's mirror image), and
// Apply, disabled until a mark is made, reads as disabled yet stays legible:
// its label 4.5:1 at least against its fill, which is not the accent green.
TEST(ImageEditorView, UndoFacesTheReadingDirectionAndADisabledApplyStaysLegible)
{
    // The colours measured below are those of the application's style, so it must be in place
    // before an editor is built.
    ui::DarkStyle::install();
    for (const EditorKind kind : { EditorKind::crop, EditorKind::redact, EditorKind::annotate }) {
        SCOPED_TRACE(kind.rawValue().toStdString());
        QImage undo[2];
        for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
            const bool arabic = language == L10n::Language::ar;
            test::LanguageScope scope(language);
            Editor editor(modelOf(kind));
            QAbstractButton *apply = editor.view->applyButton();
            // No mark is made in this test, so Apply has to be in its disabled state for the
            // colours to mean anything.
            ASSERT_FALSE(apply->isEnabled());
            const QImage shown = editor.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            saveRender(editor.window, u"editor-disabled-apply-"_s + kind.rawValue() + (arabic ? u"-ar" : u"-en"));
            const QRect body(apply->mapTo(&editor.window, QPoint()), apply->size());
            // The fill is taken 16 pixels in from the left edge at mid-height. That is inside the
            // border yet short of the area measured for the label, which starts 20 pixels in.
            const QColor fill = shown.pixelColor(body.left() + 16, body.center().y());
            EXPECT_LE(fill.green(), fill.blue()) << "not the accent green";
            // The trimmed rectangle keeps the button's border and the window behind it out of the
            // measurement, which would otherwise count as text.
            EXPECT_GE(test::textContrast(shown, body.adjusted(20, 6, -20, -6), fill), 4.5);
            // Slot 0 holds the English button and slot 1 the Arabic one. They are compared after
            // the inner loop, when both exist.
            undo[arabic ? 1 : 0] = editor.view->undoButton()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        // The distance reads both images at the same coordinates, bounded by the first one's size,
        // so unequal sizes have to stop the test here.
        ASSERT_EQ(undo[0].size(), undo[1].size());
        // Mirrored, the English arrow lies on the Arabic one pixel for
        // pixel; unmirrored it does not.
        const auto distance = [](const QImage &a, const QImage &b) {
            // Adds up the absolute grey differences of all pixels: 0 for equal images, growing
            // with every pixel that differs.
            qint64 sum = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
                }
            }
            return sum;
        };
        const qint64 mirrored = distance(undo[0].mirrored(true, false), undo[1]);
        const qint64 same = distance(undo[0], undo[1]);
        // The mirrored pair must differ by less than a tenth of the plain pair: a distance of 50
        // needs more than 500 on the other side. Being strict, the comparison also fails when both
        // are 0, as with an arrow that is not drawn or is symmetrical.
        EXPECT_LT(mirrored * 10, same) << mirrored << " against " << same;
    }
}

// The rows of choices and the slider, as drawn: the first choice chosen or
// the slider at a quarter, the green stands at the leading edge (the right
// in Arabic); Cancel stands as tall as Apply.
TEST(ImageEditorView, PickersAndTheSliderStartAtTheLeadingEdge)
{
    // The application's look, whose sliders fill green.
    ostrel::ui::DarkStyle::install();
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        test::LanguageScope scope(language);
        const Qt::LayoutDirection direction = language == L10n::Language::ar ? Qt::RightToLeft : Qt::LeftToRight;
        for (const EditorKind kind : { EditorKind::crop, EditorKind::redact, EditorKind::annotate }) {
            SCOPED_TRACE(kind.rawValue().toStdString() + " " + L10n::rawValue(language).toStdString());
            Editor editor(modelOf(kind));
            if (kind == EditorKind::annotate) {
                // Rectangle is the first tool of the picker, so the wait below can expect the
                // highlight there for annotate too. Crop and redact start on their first choice.
                editor.model().setTool(Tool::rect);
                QSlider *slider = editor.view->widthSlider();
                // A quarter, not the middle, because a half-filled groove would not differ enough
                // from side to side to tell where the fill begins.
                slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 4);
            }
            // The highlight slides to the first choice.
            const ui::GreenSegmented *picker = editor.view->picker();
            // The highlight moves with an animation. Rendering before it has arrived would catch
            // it on the way, so the test waits until its rectangle matches the first segment.
            ASSERT_TRUE(
                test::waitUntil([&] { return picker->highlightRect() == picker->segments().first()->geometry(); }));
            QRect area;
            const QImage shown = test::renderInWindow(*picker, &area);
            EXPECT_TRUE(test::startsAtLeadingEdge(shown, area, direction));
            if (kind == EditorKind::annotate) {
                QRect sliderArea;
                const QImage withSlider = test::renderInWindow(*editor.view->widthSlider(), &sliderArea);
                EXPECT_TRUE(test::startsAtLeadingEdge(withSlider, sliderArea, direction));
            }
            int rows = 0;
            EXPECT_TRUE(test::buttonRowsShareOneHeight(editor.window, &rows));
            // Guards the check above, which would hold trivially if no row of buttons were found.
            EXPECT_GE(rows, 1);
        }
    }
}

TEST(ImageEditorView, RendersOfEachKindInBothDirections)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        test::LanguageScope scope(language);
        for (const EditorKind kind : { EditorKind::crop, EditorKind::redact, EditorKind::annotate }) {
            Editor editor(modelOf(kind, 3));
            EditorModel &model = editor.model();
            switch (kind) {
            case EditorKind::crop:
                drag(model, { 0.2, 0.15 }, { 0.8, 0.85 });
                break;
            case EditorKind::redact:
                drag(model, { 0.1, 0.1 }, { 0.4, 0.3 });
                model.setPixelate(true);
                // Drawn after the style was changed, whereas the first box was drawn before, so
                // the render holds boxes from both sides of the switch.
                drag(model, { 0.55, 0.6 }, { 0.9, 0.8 });
                break;
            default:
                for (const Tool tool : { Tool::rect, Tool::ellipse, Tool::arrow, Tool::highlight }) {
                    model.setTool(tool);
                    // Sets the marks side by side by the tool's enum value. Each is 0.15 wide and
                    // a step is 0.2, which leaves a gap of 0.05 between neighbours.
                    const double offset = 0.2 * int(tool);
                    drag(model, { 0.05 + offset, 0.1 }, { 0.2 + offset, 0.4 });
                }
                model.setTool(Tool::pen);
                // The drag helper knows only a start and an end, so the pen's line is built step
                // by step. Each position is set and then appended: 21 points from x = 0.1 to 0.7,
                // waving 0.1 about y = 0.7. The commit turns them into one shape.
                model.setDragStart(QPointF(0.1, 0.7));
                for (int i = 0; i <= 20; ++i) {
                    model.setDragNow(QPointF(0.1 + i * 0.03, 0.7 + 0.1 * std::sin(i / 2.0)));
                    model.appendPenPoint(*model.dragNow());
                }
                model.commitDrag();
                model.setTool(Tool::text);
                // Start and end are the same point, as in a click: text is placed at a position
                // and needs no extent.
                drag(model, { 0.6, 0.55 }, { 0.6, 0.55 });
                break;
            }
            QCoreApplication::processEvents();
            saveRender(editor.window, u"editor-"_s + kind.rawValue() + u'-' + L10n::rawValue(language));
            // The window keeps one fixed size whatever the kind, the language or the length of its
            // labels.
            EXPECT_EQ(editor.window.size(), EditorWindow::contentSize);
        }
    }
}

namespace {

// The picture an action wrote for `source` with `options`.
QImage written(const QString &id, const QString &source, const ActionOptions &options)
{
    // Gives a null image when there is no such action, when the run fails, or when it leaves any
    // number of files but one. Callers have to check for that before reading pixels.
    const auto action = test::toolAction(id);
    if (!action) {
        return {};
    }
    const test::RunOutcome run = test::runAction(*action,
        { QUrl::fromLocalFile(source) },
        { .options = options, .outputFolder = std::nullopt, .cancelWhen = {} });
    // Reports the action's own error but does not end the function, so the next check is still
    // needed before the result is read.
    EXPECT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    if (!run.result || run.result->outputs.size() != 1) {
        return {};
    }
    // The same pixel format as the source pictures, so that pixel values can be compared directly.
    return QImage(run.result->outputs.first().toLocalFile()).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A ratio chosen after the selection is drawn reshapes it (same area, the
// same centre, inside the picture), and Apply crops the file to that ratio.
TEST(ImageEditorView, ARatioReshapesTheSelectionAndApplyCropsToIt)
{
    test::LanguageScope english(L10n::Language::en);
    test::TempDir dir;
    const QString source = dir.filePath(u"beach.png"_s);
    const QImage beach = picture({ 1200, 800 });
    ASSERT_TRUE(beach.save(source));
    Editor editor(modelOf(EditorKind::crop, 1, beach));
    // Free: 480 × 480 pixels, a square, about (600, 400).
    drag(editor.model(), { 0.3, 0.2 }, { 0.7, 0.8 });
    // The ratios are applied one after another to the same selection, so any drift in area or
    // centre would add up and show. The area is 480 · 480 = 230400 pixels: 16:9 makes 640 × 360 of
    // it, 3:2 about 588 × 392.
    const struct {
        int segment;
        double ratio;
    } choices[] = { { 3, 1.5 }, { 1, 1.0 }, { 4, 16.0 / 9.0 }, { 2, 4.0 / 3.0 } };
    for (const auto &[segment, ratio] : choices) {
        SCOPED_TRACE(ratio);
        QTest::mouseClick(editor.view->picker()->segments().at(segment), Qt::LeftButton);
        const auto crop = editor.model().crop();
        ASSERT_TRUE(crop);
        // The selection is held in fractions of a picture that is not square, so its ratio has to
        // be worked out in pixels. A square of 480 pixels is 0.4 wide but 0.6 high.
        EXPECT_NEAR(crop->w * 1200 / (crop->h * 800), ratio, 1e-9);
        EXPECT_NEAR((crop->x + crop->w / 2) * 1200, 600, 1e-6);
        EXPECT_NEAR((crop->y + crop->h / 2) * 800, 400, 1e-6);
        EXPECT_NEAR(crop->w * 1200 * crop->h * 800, 480.0 * 480.0, 1e-3);

        QTest::mouseClick(editor.view->applyButton(), Qt::LeftButton);
        ASSERT_FALSE(editor.done.isEmpty());
        // Taking the answer out empties the list again, so in the next round the check above
        // proves a new click and not the old one.
        const QImage out = written(u"tools.image.crop"_s, source, editor.done.takeLast());
        ASSERT_FALSE(out.isNull());
        // The file has whole pixels, so its ratio is only near the exact one: 554 × 416 gives
        // 1.332 for 4:3.
        EXPECT_NEAR(double(out.width()) / out.height(), ratio, 0.01) << out.width() << "x" << out.height();
    }

    // A selection at the picture's edge moves inside it; one larger than the
    // picture allows in the new ratio shrinks to fit.
    editor.model().undo();
    // Back to the free form first; with a ratio still chosen the drag would not be left at the
    // size it is drawn.
    QTest::mouseClick(editor.view->picker()->segments().at(0), Qt::LeftButton);
    // The whole picture has 960000 pixels, so a square of the same area would be about 980 wide,
    // more than the height of 800. It shrinks to 800 × 800, which is h = 1 and w = 2/3, centred at
    // x = 1/6.
    drag(editor.model(), { 0, 0 }, { 1, 1 });
    QTest::mouseClick(editor.view->picker()->segments().at(1), Qt::LeftButton);
    const auto square = editor.model().crop();
    ASSERT_TRUE(square);
    EXPECT_NEAR(square->h, 1, 1e-9);
    EXPECT_NEAR(square->w * 1200, 800, 1e-6);
    EXPECT_NEAR(square->x, (1 - square->w) / 2, 1e-9);
    QTest::mouseClick(editor.view->picker()->segments().at(0), Qt::LeftButton);
    drag(editor.model(), { 0.9, 0.6 }, { 1, 1 });
    QTest::mouseClick(editor.view->picker()->segments().at(4), Qt::LeftButton);
    // 120 × 320 pixels about (1140, 640): 261 × 147 in 16:9, pushed left.
    const auto corner = editor.model().crop();
    ASSERT_TRUE(corner);
    // Half of 261 to the right of 1140 would reach about 1271, beyond the width of 1200, so the
    // right edge is held at 1. Vertically 640 ± 73.5 fits, and the centre stays.
    EXPECT_NEAR(corner->x + corner->w, 1, 1e-9);
    EXPECT_NEAR((corner->y + corner->h / 2) * 800, 640, 1e-6);
}

// What the redact preview shows is what the file holds: every box hidden in
// the one style of the picture (the toolbar says so), black, or pixelated in
// the blocks the action makes, never a veil over what must be hidden.
TEST(ImageEditorView, TheRedactPreviewShowsWhatTheFileHolds)
{
    test::LanguageScope english(L10n::Language::en);
    test::TempDir dir;
    const QString source = dir.filePath(u"letter.png"_s);
    // Black words on white.
    QImage letter(400, 200, QImage::Format_RGB32);
    letter.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is saved and handed to the model.
        QPainter painter(&letter);
        QFont font = painter.font();
        font.setPixelSize(40);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 400, 100), Qt::AlignCenter, u"SECRET 42"_s);
        painter.drawText(QRect(0, 100, 400, 100), Qt::AlignCenter, u"PIN 1234"_s);
    }
    ASSERT_TRUE(letter.save(source));
    // Built directly and not through modelOf, which has no parameter for the size given last here.
    // File and model hold the same picture, so that preview and output can be compared pixel by
    // pixel.
    Editor editor(new EditorModel(EditorKind::redact, letter, 1, u"Redact"_s, u"eye.slash"_s, QSize(400, 200)));
    const QLabel *styleLabel = editor.view->findChild<QLabel *>(u"styleLabel"_s);
    ASSERT_NE(styleLabel, nullptr);
    EXPECT_TRUE(styleLabel->isVisibleTo(editor.view));
    EXPECT_EQ(styleLabel->text(), L10n::text(u"editor.redact.style"));

    // A box over each line: 240 × 60 and 200 × 60 pixels.
    drag(editor.model(), { 0.2, 0.1 }, { 0.8, 0.4 });
    // The style is switched between the two drags on purpose: one box is drawn in each, yet both
    // must come out in whichever style is chosen last.
    QTest::mouseClick(editor.view->picker()->segments().at(1), Qt::LeftButton);
    drag(editor.model(), { 0.25, 0.6 }, { 0.75, 0.9 });
    // The drags in pixels: 0.2 · 400 = 80 and 0.1 · 200 = 20 for the first corner, 0.25 · 400 =
    // 100 and 0.6 · 200 = 120 for the second.
    const QList<QRect> boxes { { 80, 20, 240, 60 }, { 100, 120, 200, 60 } };
    // The preview at the picture's own size.
    const auto preview = [&] {
        // drawMarks paints only the marks, so the picture has to lie beneath them first. The copy
        // leaves the original unpainted for the next round and the comparisons.
        QImage shown = letter.copy();
        QPainter painter(&shown);
        ImageEditorCanvas::drawMarks(painter, editor.model(), QRectF(shown.rect()));
        return shown;
    };
    for (const bool pixelate : { true, false }) {
        SCOPED_TRACE(pixelate ? "pixelate" : "black");
        QTest::mouseClick(editor.view->picker()->segments().at(pixelate ? 1 : 0), Qt::LeftButton);
        const QImage shown = preview();
        QTest::mouseClick(editor.view->applyButton(), Qt::LeftButton);
        ASSERT_FALSE(editor.done.isEmpty());
        const QImage out = written(u"tools.image.redact"_s, source, editor.done.takeLast());
        // Stops here if the action gave no picture or one of another size, since the loops below
        // read both images at the same coordinates.
        ASSERT_EQ(out.size(), letter.size());
        for (const QRect &box : boxes) {
            // Asks the action itself how it divides a box of this size, so the test follows the
            // same grid as the file.
            const auto pixelation = imageedit::RedactAction::pixelation(box.width(), box.height());
            const int columns = pixelation.small.width();
            const int rows = pixelation.small.height();
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    // One block of the file, and the same place in the preview.
                    const QRect block(box.x() + column * box.width() / columns,
                        box.y() + row * box.height() / rows,
                        box.width() / columns,
                        box.height() / rows);
                    const QPoint middle = block.center();
                    const QColor file = out.pixelColor(middle);
                    const QColor seen = shown.pixelColor(middle);
                    // Preview and file are compared by lightness, which runs from 0 to 255, with
                    // 24 steps allowed between them, rather than for equal pixels.
                    EXPECT_NEAR(seen.lightness(), file.lightness(), 24) << middle.x() << "," << middle.y();
                    // Flat: one colour over the whole block, in the file and
                    // on the screen alike.
                    const QRect inner = block.adjusted(1, 1, -2, -2);
                    // Two opposite corners stand for the whole block. They are drawn in by a pixel
                    // or two because the block's bounds come from whole-number division and might
                    // otherwise touch a neighbour.
                    EXPECT_EQ(shown.pixel(inner.topLeft()), shown.pixel(inner.bottomRight()));
                    EXPECT_EQ(out.pixel(inner.topLeft()), out.pixel(inner.bottomRight()));
                    if (!pixelate) {
                        EXPECT_EQ(seen, QColor(Qt::black));
                        EXPECT_EQ(file, QColor(Qt::black));
                    }
                }
            }
        }
        // Outside the boxes both keep the words.
        EXPECT_EQ(shown.pixel(5, 5), letter.pixel(5, 5));
        EXPECT_EQ(out.pixel(5, 5), letter.pixel(5, 5));
    }
}

} // namespace
