// The crop, redact and annotate editor's model, without a window: drags
// into rectangles and marks, undo, and the options the actions receive.

#include "editors/editormodel.h"

#include "imageedit/annotation.h"
#include "support/languagescope.h"

#include <QSignalSpy>
#include <cmath>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ostrel::actions::ActionOptions;
using ostrel::actions::EditorKind;
using ostrel::editors::EditorModel;
using ostrel::imageedit::Annotation;
using ostrel::imageedit::NormalizedRect;
using Tool = EditorModel::Tool;

namespace {

// The QImage is allocated but never filled, so its pixels are undefined and a test may rely on its
// size alone. Pass a size of your own where a pixel ratio matters, because the model works in
// fractions of the picture.
std::unique_ptr<EditorModel> modelOf(EditorKind kind, QSize picture = QSize(400, 300))
{
    return std::make_unique<EditorModel>(kind, QImage(picture, QImage::Format_RGB32), 1, u"Crop"_s, u"crop"_s);
}

// Runs one whole drag, from press to commit, with the calls in the order the model needs them.
// With the pen, only the points in via are appended to the stroke; from and to set the drag's ends
// but are not added as pen points.
void drag(EditorModel &model, QPointF from, QPointF to, QList<QPointF> via = {})
{
    model.setDragStart(from);
    for (const QPointF &point : via) {
        model.setDragNow(point);
        if (model.tool() == Tool::pen) {
            model.appendPenPoint(point);
        }
    }
    model.setDragNow(to);
    model.commitDrag();
}

// Compares two rectangles that may be absent. The tolerance is needed because differences such as
// 0.7 - 0.2 are not exact in binary.
void expectRect(const std::optional<NormalizedRect> &actual, const std::optional<NormalizedRect> &expected)
{
    // Stops before actual is read when only one side holds a rectangle. A failed ASSERT returns
    // from this helper only, so the calling test carries on.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(actual->x, expected->x, 1e-9);
        EXPECT_NEAR(actual->y, expected->y, 1e-9);
        EXPECT_NEAR(actual->w, expected->w, 1e-9);
        EXPECT_NEAR(actual->h, expected->h, 1e-9);
    }
}

// Asks dragRect directly, with no drag started or committed, so only the geometry is tested: the
// minimum size, the ratio and the cut at the edge.
TEST(EditorModel, DragRectangles)
{
    struct Case {
        const char *name;
        EditorKind kind;
        QSize picture;
        std::optional<double> aspect;
        QPointF from;
        QPointF to;
        std::optional<NormalizedRect> expected;
    };
    // Two cases worked through: in 1600 × 900, the wide drag covers 1280 × 360 pixels; 360 high at
    // 16:9 allows 640 wide, which is 0.4 of the width. The tall drag covers 320 × 720; 320 wide
    // allows 180 high, which is 0.2. It started at the bottom, y 0.9, and that corner stays put,
    // so the rectangle's top is at 0.9 - 0.2 = 0.7.
    const Case cases[] = {
        { "0.004 wide is nothing", EditorKind::crop, { 4000, 2000 }, {}, { 0.1, 0.1 }, { 0.104, 0.6 }, std::nullopt },
        { "0.004 high is nothing", EditorKind::redact, { 4000, 2000 }, {}, { 0.1, 0.1 }, { 0.6, 0.104 }, std::nullopt },
        { "free, forwards", EditorKind::crop, { 4000, 2000 }, {}, { 0.2, 0.3 }, { 0.7, 0.8 }, NormalizedRect { 0.2, 0.3, 0.5, 0.5 } },
        { "free, backwards is the same", EditorKind::crop, { 4000, 2000 }, {}, { 0.7, 0.8 }, { 0.2, 0.3 }, NormalizedRect { 0.2, 0.3, 0.5, 0.5 } },
        // 1:1 in pixels is half as wide as high in fractions of a 2:1 picture.
        { "1:1 over the whole picture", EditorKind::crop, { 4000, 2000 }, 1.0, { 0, 0 }, { 1, 1 }, NormalizedRect { 0, 0, 0.5, 1 } },
        { "1:1 backwards keeps the start corner", EditorKind::crop, { 4000, 2000 }, 1.0, { 1, 1 }, { 0, 0 }, NormalizedRect { 0.5, 0, 0.5, 1 } },
        { "16:9 in a wide drag shrinks the width", EditorKind::crop, { 1600, 900 }, 16.0 / 9.0, { 0.1, 0.1 }, { 0.9, 0.5 }, NormalizedRect { 0.1, 0.1, 0.4, 0.4 } },
        { "16:9 in a tall drag shrinks the height", EditorKind::crop, { 1600, 900 }, 16.0 / 9.0, { 0.5, 0.9 }, { 0.7, 0.1 }, NormalizedRect { 0.5, 0.7, 0.2, 0.2 } },
        { "redact keeps the dragged size whatever the ratio", EditorKind::redact, { 4000, 2000 }, 1.0, { 0.1, 0.2 }, { 0.9, 0.4 }, NormalizedRect { 0.1, 0.2, 0.8, 0.2 } },
        { "past the edge is cut to what is left", EditorKind::crop, { 400, 300 }, {}, { 0.9, 0.5 }, { 1.3, 0.9 }, NormalizedRect { 0.9, 0.5, 0.1, 0.4 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case keeps one case's ratio out of the next.
        const auto model = modelOf(c.kind, c.picture);
        model->setAspect(c.aspect);
        expectRect(model->dragRect(c.from, c.to), c.expected);
    }
}

TEST(EditorModel, CropDrags)
{
    // The 2:1 picture makes fractions and pixels differ: the first drag, 0.5 by 0.5, is 2000 ×
    // 1000 pixels.
    const auto model = modelOf(EditorKind::crop, { 4000, 2000 });
    drag(*model, { 0.1, 0.1 }, { 0.6, 0.6 });
    expectRect(model->crop(), NormalizedRect { 0.1, 0.1, 0.5, 0.5 });
    // A drag too small keeps the crop there is.
    drag(*model, { 0.3, 0.3 }, { 0.304, 0.9 });
    expectRect(model->crop(), NormalizedRect { 0.1, 0.1, 0.5, 0.5 });
    // A ratio chosen afterwards reshapes it: the same 2000 × 1000 pixels'
    // area as a square of 1414 pixels about the same centre, moved down to
    // stay inside the picture; the next drag follows the ratio too.
    model->setAspect(1.0);
    // The side is about 1414.2 pixels, so 0.354 of the width and 0.707 of the height. About the
    // old centre (0.35, 0.35) the left edge is 0.35 - 0.177 = 0.173, but the top would be 0.35 -
    // 0.354, just below zero, which is why 0 is expected for y.
    const double side = std::sqrt(2000.0 * 1000.0);
    expectRect(model->crop(), NormalizedRect { 0.35 - side / 8000, 0, side / 4000, side / 2000 });
    drag(*model, { 0, 0 }, { 1, 1 });
    expectRect(model->crop(), NormalizedRect { 0, 0, 0.5, 1 });
    // The live rectangle while dragging, gone after.
    model->setDragStart(QPointF(0.2, 0.2));
    // With the 1:1 ratio still set, this drag is 800 × 800 pixels, already square, so the draft
    // equals the dragged rectangle. endDrag then drops it without a commit.
    model->setDragNow(QPointF(0.4, 0.6));
    expectRect(model->draftRect(), NormalizedRect { 0.2, 0.2, 0.2, 0.4 });
    model->endDrag();
    EXPECT_FALSE(model->draftRect());
    // Undo takes the whole rectangle.
    model->undo();
    // The crop was drawn, reshaped and drawn again, yet a single undo leaves none: undo does not
    // step back through earlier rectangles.
    EXPECT_FALSE(model->crop());
}

TEST(EditorModel, CommittedDragsOfTheAnnotateTools)
{
    // English is fixed because the test compares the model's starting text with the English word.
    ostrel::test::LanguageScope english(ostrel::localisation::L10n::Language::en);
    struct Case {
        const char *name;
        Tool tool;
        QString text;
        QList<QPointF> path; // the press, then the moves; let go at the last
        std::optional<Annotation> expected;
    };
    // Builds the expected mark with the colour and width a new model starts with, as no case here
    // sets either. A change of those defaults must be made here too.
    const auto mark = [](Annotation::Kind kind, QList<QList<double>> points, std::optional<QString> text = {}) {
        return Annotation { kind, std::move(points), u"#E53935"_s, 0.008, std::move(text) };
    };
    const QPointF p(0.3, 0.4);
    // The short arrow moves 0.006 across and 0.008 down, a length of 0.01, and still leaves no
    // mark. The highlight runs from (0.5, 0.5) back to (0.3, 0.4) and its points stay in drag
    // order, not sorted.
    const Case cases[] = {
        { "a click with the rectangle", Tool::rect, {}, { p }, std::nullopt },
        { "a click with the ellipse", Tool::ellipse, {}, { p }, std::nullopt },
        { "a click with the arrow", Tool::arrow, {}, { p }, std::nullopt },
        { "a click with the highlighter", Tool::highlight, {}, { p }, std::nullopt },
        { "a drag within 0.01 with the arrow", Tool::arrow, {}, { p, { 0.306, 0.408 } }, std::nullopt },
        { "an arrow, tail then head", Tool::arrow, {}, { p, { 0.5, 0.4 } }, mark(Annotation::Kind::arrow, { { 0.3, 0.4 }, { 0.5, 0.4 } }) },
        { "a highlight", Tool::highlight, {}, { { 0.5, 0.5 }, p }, mark(Annotation::Kind::highlight, { { 0.5, 0.5 }, { 0.3, 0.4 } }) },
        { "a click with the text tool places the text", Tool::text, u"Note"_s, { p }, mark(Annotation::Kind::text, { { 0.3, 0.4 } }, u"Note"_s) },
        { "text goes where the pointer is let go", Tool::text, u"Hi"_s, { p, { 0.6, 0.7 } }, mark(Annotation::Kind::text, { { 0.6, 0.7 } }, u"Hi"_s) },
        { "spaces only add nothing", Tool::text, u"  \t "_s, { p }, std::nullopt },
        { "a leading space is trimmed", Tool::text, u" Hello"_s, { p }, mark(Annotation::Kind::text, { { 0.3, 0.4 } }, u"Hello"_s) },
        { "a pen stroke of one point adds nothing", Tool::pen, {}, { p }, std::nullopt },
        { "a pen stroke", Tool::pen, {}, { p, { 0.4, 0.4 }, { 0.4, 0.5 } }, mark(Annotation::Kind::pen, { { 0.3, 0.4 }, { 0.4, 0.4 }, { 0.4, 0.5 } }) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = modelOf(EditorKind::annotate);
        EXPECT_EQ(model->text(), u"Note"_s) << "the text tool starts with the default note";
        model->setTool(c.tool);
        // A null text means the case leaves the default note alone, while a text of blanks is not
        // null and does reach the model.
        if (!c.text.isNull()) {
            model->setText(c.text);
        }
        // As the canvas reports: every position, the press included, moves
        // the drag (and grows a pen stroke); letting go sets the end and
        // commits.
        model->setDragStart(c.path.first());
        for (const QPointF &point : c.path) {
            model->setDragNow(point);
            if (c.tool == Tool::pen) {
                model->appendPenPoint(point);
            }
        }
        // Repeats the last position as the release does. The pen case expects three points for a
        // path of three, so setting the end must not add a point to the stroke.
        model->setDragNow(c.path.last());
        model->commitDrag();
        if (c.expected) {
            // Has to be an ASSERT, since first() on an empty list is not allowed.
            ASSERT_EQ(model->shapes().size(), 1);
            EXPECT_EQ(model->shapes().first(), *c.expected);
        } else {
            EXPECT_TRUE(model->shapes().isEmpty());
        }
        // Every commit ends the drag.
        EXPECT_FALSE(model->dragStart());
        EXPECT_FALSE(model->dragNow());
        EXPECT_TRUE(model->penPoints().isEmpty());
    }
}

TEST(EditorModel, MarksKeepTheColourAndWidthOfTheirTimeAndTheDraftFollowsTheTool)
{
    const auto model = modelOf(EditorKind::annotate);
    model->setTool(Tool::rect);
    model->setColor(u"#0EA5E9"_s);
    model->setWidth(0.02);
    drag(*model, { 0.1, 0.1 }, { 0.5, 0.5 });
    // Changed after the commit on purpose: the finished rectangle must hold its own colour and
    // width, and the later draft must show the new ones.
    model->setColor(u"#FFFFFF"_s);
    model->setWidth(0.004);
    ASSERT_EQ(model->shapes().size(), 1);
    EXPECT_EQ(model->shapes().first().color, u"#0EA5E9"_s);
    EXPECT_EQ(model->shapes().first().width, 0.02);

    // The preview has no minimum size and takes the current settings.
    model->setTool(Tool::ellipse);
    model->setDragStart(QPointF(0.2, 0.2));
    // A move of 0.001 with no height at all, far below what a commit would accept, still has to
    // give a draft.
    model->setDragNow(QPointF(0.201, 0.2));
    const auto draft = model->draftShape();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->kind, Annotation::Kind::ellipse);
    EXPECT_EQ(draft->color, u"#FFFFFF"_s);
    // The text tool has no preview; neither do crop and redact.
    model->setTool(Tool::text);
    // The drag is still running here, so the missing draft is due to the tool and not to a missing
    // drag.
    EXPECT_FALSE(model->draftShape());
    model->endDrag();
    EXPECT_FALSE(modelOf(EditorKind::crop)->draftShape());
}

TEST(EditorModel, UndoRemovesTheLastMarkAndNothingWhenThereIsNone)
{
    for (const EditorKind kind : EditorKind::allCases()) {
        SCOPED_TRACE(kind.rawValue().toStdString());
        const auto model = modelOf(kind);
        // The spy proves that an undo with nothing to take back also stays silent, so listeners
        // are not told of a change that did not happen.
        QSignalSpy marks(model.get(), &EditorModel::marksChanged);
        model->undo();
        EXPECT_EQ(marks.count(), 0);
        EXPECT_FALSE(model->hasMarks()) << "a new model has nothing to apply";
    }
    const auto redact = modelOf(EditorKind::redact);
    drag(*redact, { 0.1, 0.1 }, { 0.2, 0.2 });
    drag(*redact, { 0.5, 0.5 }, { 0.7, 0.7 });
    redact->undo();
    ASSERT_EQ(redact->redactions().size(), 1);
    // The remaining redaction is the earlier one, 0.2 - 0.1 = 0.1 wide and high, so undo took the
    // newest.
    expectRect(redact->redactions().first(), NormalizedRect { 0.1, 0.1, 0.1, 0.1 });
    EXPECT_TRUE(redact->hasMarks());
    redact->undo();
    EXPECT_FALSE(redact->hasMarks());
}

TEST(EditorModel, OptionsHoldExactlyTheKeysOfTheKind)
{
    const auto crop = modelOf(EditorKind::crop);
    // The key is present even before a drag, with an empty value.
    EXPECT_EQ(crop->options(), (ActionOptions { { u"rect"_s, u""_s } }));
    drag(*crop, { 0.1, 0.2 }, { 0.6, 0.7 });
    // The numbers are x, y, width and height with five decimals, not two corners: from 0.1 to 0.6
    // gives the width 0.50000.
    EXPECT_EQ(crop->options(), (ActionOptions { { u"rect"_s, u"0.10000,0.20000,0.50000,0.50000"_s } }));

    const auto redact = modelOf(EditorKind::redact);
    EXPECT_EQ(redact->options(), (ActionOptions { { u"rects"_s, u""_s }, { u"style"_s, u"black"_s } }));
    drag(*redact, { 0.1, 0.1 }, { 0.2, 0.3 });
    drag(*redact, { 0.5, 0.5 }, { 0.75, 0.6 });
    redact->setPixelate(true);
    // Rectangles are joined by semicolons in the order drawn; the second is 0.75 - 0.5 = 0.25 wide
    // and 0.6 - 0.5 = 0.1 high.
    EXPECT_EQ(redact->options(),
              (ActionOptions { { u"rects"_s, u"0.10000,0.10000,0.10000,0.20000;0.50000,0.50000,0.25000,0.10000"_s },
                               { u"style"_s, u"pixelate"_s } }));

    const auto annotate = modelOf(EditorKind::annotate);
    EXPECT_EQ(annotate->options(), (ActionOptions { { u"shapes"_s, u"[]"_s } }));
    annotate->setTool(Tool::arrow);
    drag(*annotate, { 0.25, 0.5 }, { 0.75, 0.5 });
    const ActionOptions marked = annotate->options();
    // Compares the whole key list, so an extra key fails as well as a missing one.
    ASSERT_EQ(marked.keys(), QStringList { u"shapes"_s });
    // What the annotate action reads back.
    const auto read = Annotation::decodeList(marked.value(u"shapes"_s).toUtf8());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, annotate->shapes());

    EXPECT_TRUE(modelOf(EditorKind::sign)->options().isEmpty());
}

TEST(EditorModel, ToolsHaveTheirNamesAndKindsInPickerOrder)
{
    QStringList names;
    for (const Tool tool : EditorModel::allTools()) {
        names << EditorModel::rawValue(tool);
        // Ties each tool's name to the name of the mark it draws, so renaming one without the
        // other fails here.
        EXPECT_EQ(Annotation::kindName(EditorModel::annotationKind(tool)), EditorModel::rawValue(tool));
    }
    EXPECT_EQ(names, (QStringList { u"rect"_s, u"ellipse"_s, u"arrow"_s, u"pen"_s, u"highlight"_s, u"text"_s }));
}

} // namespace
