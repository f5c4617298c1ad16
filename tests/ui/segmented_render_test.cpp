/*
 * Draws the segmented picker, clicks it and checks its geometry, pixels, signal and help texts.
 * Segment rectangles are relative to the picker, so pixel checks add the picker's own position in
 * the host. Colours are blended up from the host's background through the track to the green
 * highlight. The highlight slides after a click, so a test has to wait for it to arrive before it
 * grabs the picture of the new state.
 */
#include "render.h"

#include "support/testsupport.h"

#include "localisation/l10n.h"
#include "ui/greensegmented.h"
#include "ui/palette.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using localisation::L10n;
using test::colorNear;
using test::over;
using ui::GreenSegmented;
using ui::Palette;

namespace {

class SegmentedRender : public test::BothDirections {
};

// Texts are looked up at each call, so call this after the host has set the language. The values
// equal the indices, which lets the tests use one number for both.
QList<GreenSegmented::Item> modes()
{
    return {
        { 0, L10n::text(u"mode.convert"), std::nullopt, std::nullopt },
        { 1, L10n::text(u"mode.tools"), std::nullopt, std::nullopt },
        { 2, L10n::text(u"mode.share"), std::nullopt, std::nullopt },
    };
}

// Made from plain numbers before main runs, so it needs no application object.
const QColor background = test::RenderHost::background();

} // namespace

TEST_P(SegmentedRender, HighlightSitsOnTheChoiceAndSlidesToTheNext)
{
    const Qt::LayoutDirection direction = GetParam();
    const bool rtl = direction == Qt::RightToLeft;
    test::RenderHost host(direction, QSize(300, 50), QMargins(10, 10, 10, 10));
    // The middle segment is chosen, which stays in the middle in both directions.
    auto *picker = host.place(new GreenSegmented(modes(), 1));
    host.showAndSettle();
    const QList<QWidget *> segments = picker->segments();
    ASSERT_EQ(segments.size(), 3);
    // The picker keeps the height it asks for, whatever the host offers.
    EXPECT_EQ(picker->height(), picker->sizeHint().height());
    EXPECT_EQ(segments[0]->geometry().top(), 3);
    // The inset of 3 applies above and below.
    EXPECT_EQ(segments[0]->height(), picker->height() - 6);
    // Right to left mirrors the row: the first item is then the rightmost.
    if (rtl) {
        EXPECT_GT(segments[0]->x(), segments[2]->x());
    } else {
        EXPECT_LT(segments[0]->x(), segments[2]->x());
    }
    EXPECT_EQ(picker->highlightRect(), QRectF(segments[1]->geometry()));
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(segments[1])->isChecked());
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(segments[0])->isChecked());

    QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("segmented"), direction);
    const QPoint origin = picker->geometry().topLeft();
    const QColor track = over(background, Palette::withOpacity(Qt::white, 0.06));
    // Six pixels in from the segment's left edge, to sample the fill and not the label.
    const QPoint inHighlight = origin + QPoint(segments[1]->geometry().left() + 6, picker->height() / 2);
    EXPECT_TRUE(colorNear(image.pixelColor(inHighlight), over(track, Palette::withOpacity(Palette::green(), 0.24))));
    const QPoint inOther = origin + QPoint(segments[0]->geometry().left() + 6, picker->height() / 2);
    EXPECT_TRUE(colorNear(image.pixelColor(inOther), track));
    // The segment is not chosen, so its fill is the bare track and only the label can differ. The
    // area is shrunk to keep the neighbours and edges out.
    EXPECT_TRUE(test::hasInk(image, segments[2]->geometry().translated(origin).adjusted(8, 3, -8, -3), track));

    QSignalSpy chosen(picker, &GreenSegmented::selectionChanged);
    QTest::mouseClick(segments[2], Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().at(0), QVariant(2));
    EXPECT_EQ(picker->selection(), QVariant(2));
    EXPECT_NE(picker->highlightRect(), QRectF(segments[2]->geometry())) << "it slides, it does not jump";
    // Waits for the state itself, not for a fixed time. It is an assertion because the next
    // picture means nothing while the highlight is still moving.
    ASSERT_TRUE(test::waitUntil([&] { return picker->highlightRect() == QRectF(segments[2]->geometry()); }));
    image = host.grabImage();
    test::saveRender(image, QStringLiteral("segmented-moved"), direction);
    // The same point as before the click: the highlight must leave no green behind.
    EXPECT_TRUE(colorNear(image.pixelColor(inHighlight), track));

    // Choosing the chosen segment again still reports it.
    QTest::mouseClick(segments[2], Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 2);
}

TEST_P(SegmentedRender, CompactFormIsNarrowerAndAsTall)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(300, 50));
    GreenSegmented wide(modes(), 0);
    GreenSegmented compact(modes(), 0, true);
    for (int i = 0; i < 3; ++i) {
        // Compared segment by segment, so the 6 pixels come off each one and not just off the
        // total.
        EXPECT_EQ(compact.segments()[i]->sizeHint().width(), wide.segments()[i]->sizeHint().width() - 6);
    }
    EXPECT_EQ(compact.sizeHint().height(), wide.sizeHint().height());
    host.place(&compact);
    test::saveRender(host.grabImage(), QStringLiteral("segmented-compact"), direction);
    // `compact` is a local, but placing it made it a child of the host, which deletes its
    // children. Detaching it ends that tie before either is destroyed.
    compact.setParent(nullptr);
}

TEST(GreenSegmented, TooltipsAndAccessibleNames)
{
    // The tooltip prefers the help text and falls back to the title; the accessible name prefers
    // the title and falls back to the help text. An item with a symbol alone gets neither. The
    // selection, 7, matches no item.
    GreenSegmented picker({ { 0, std::nullopt, QStringLiteral("checkmark"), QStringLiteral("Done") },
                            { 1, std::nullopt, QStringLiteral("checkmark"), std::nullopt },
                            { 2, QStringLiteral("Title"), std::nullopt, QStringLiteral("Help") },
                            { 3, QStringLiteral("Only"), std::nullopt, std::nullopt } },
                          7);
    const QList<QWidget *> segments = picker.segments();
    EXPECT_EQ(segments[0]->toolTip(), QStringLiteral("Done"));
    EXPECT_EQ(segments[0]->accessibleName(), QStringLiteral("Done"));
    EXPECT_EQ(segments[1]->toolTip(), QString());
    EXPECT_EQ(segments[1]->accessibleName(), QString());
    EXPECT_EQ(segments[2]->toolTip(), QStringLiteral("Help"));
    EXPECT_EQ(segments[2]->accessibleName(), QStringLiteral("Title"));
    EXPECT_EQ(segments[3]->toolTip(), QStringLiteral("Only"));
    // A selection no segment holds shows no highlight.
    EXPECT_TRUE(picker.highlightRect().isEmpty());
    picker.setSelection(3);
    // `segments` was read before the selection changed, so the change must update the same buttons
    // and not replace them.
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(segments[3])->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Directions, SegmentedRender, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft));
