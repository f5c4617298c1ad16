#include "support/petalaction.h"

#include "desktop/compositorwatch.h"
#include "wheel/wheelgeometry.h"
#include "wheel/wheelmodel.h"
#include "wheel/wheelpanel.h"
#include "wheel/wheelview.h"

#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel::wheelui;
using ostrel::actions::ActionMode;
using ostrel::desktop::CompositorWatch;
using ostrel::test::petalActions;

namespace {

// Pixels the window shows (inside its shape) that are not opaque: without a
// compositor the X server shows their colour as it is, dark where the alpha
// is low.
int translucentShown(WheelPanel &panel)
{
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = panel.mask();
    int count = 0;
    for (const QRect &rect : shape) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                count += qAlpha(image.pixel(x, y)) < 255 ? 1 : 0;
            }
        }
    }
    return count;
}

// Restores the shared watch (a plain value here, with no X server).
struct WatchScope {
    ~WatchScope() { CompositorWatch::shared().setRunning(false); }
};

} // namespace

// From the first frame of the opening to the settled wheel, whatever the
// motion level, the cut window shows only opaque pixels, and it is cut
// within the drawn wheel's reach.
TEST(WheelWithoutCompositor, ShowsNoTranslucentPixel)
{
    for (const auto motion : { WheelModel::Level::full, WheelModel::Level::reduced, WheelModel::Level::minimal }) {
        WheelModel model;
        WheelPanel panel(model, {}, [] { return false; });
        model.setMotion(motion);
        model.setPetals(petalActions(10), ActionMode::convert);
        model.setPhase({ WheelModel::Phase::open });
        panel.place(QPoint(640, 400), model.geometry());
        ASSERT_FALSE(panel.mask().isEmpty());
        // Cut to the drawn wheel: its disc and petals, no shadow around them.
        const QPainterPath outline
            = WheelView::opaqueOutline(model.geometry()).translated(panel.width() / 2.0, panel.height() / 2.0);
        int outside = 0;
        for (const QRect &rect : panel.mask()) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    outside += outline.contains(QPointF(x + 0.5, y + 0.5)) ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(outside, 0);

        // Folded, then the first frame of the bloom, then settled.
        EXPECT_EQ(translucentShown(panel), 0) << "folded";
        model.setBloomed(true);
        EXPECT_EQ(translucentShown(panel), 0) << "opening";
        panel.view().settle();
        EXPECT_EQ(translucentShown(panel), 0) << "open";
        model.setHoveredID(model.petals().first().id);
        panel.view().settle();
        EXPECT_EQ(translucentShown(panel), 0) << "hovered";
    }
}

// A compositor that starts while the wheel is open makes it translucent and
// whole at once; when it stops the wheel is cut and opaque again.
TEST(WheelWithoutCompositor, FollowsACompositorThatStartsOrStops)
{
    WatchScope restore;
    CompositorWatch &watch = CompositorWatch::shared();
    watch.setRunning(false);
    WheelModel model;
    WheelPanel panel(model, {});
    model.setPetals(petalActions(6), ActionMode::tools);
    model.setPhase({ WheelModel::Phase::open });
    model.setBloomed(true);
    panel.place(QPoint(640, 400), model.geometry());
    EXPECT_FALSE(panel.translucent());
    EXPECT_FALSE(panel.mask().isEmpty());

    watch.setRunning(true);
    EXPECT_TRUE(panel.translucent());
    EXPECT_TRUE(panel.mask().isEmpty());
    EXPECT_FALSE(panel.view().opaqueBackdrop());

    watch.setRunning(false);
    EXPECT_FALSE(panel.translucent());
    EXPECT_FALSE(panel.mask().isEmpty());
    panel.view().settle();
    EXPECT_EQ(translucentShown(panel), 0);
}

// A cut made ahead (off the main thread, while the drag is classified) is the
// one an opening of that layout would make, and the opening then uses it
// instead of making its own.
TEST(WheelWithoutCompositor, AnOpeningUsesTheCutMadeAheadForItsLayout)
{
    WheelModel model;
    model.setPetals(petalActions(10), ActionMode::convert);
    WheelPanel made(model, {}, [] { return false; });
    made.place(QPoint(640, 400), model.geometry());
    EXPECT_EQ(WheelPanel::cutFor(model.geometry(), std::nullopt, made.width()), made.mask());

    WheelPanel ahead(model, {}, [] { return false; });
    const QRegion marker(QRect(10, 10, 20, 20));
    ahead.keepCut(model.geometry(), marker);
    ahead.place(QPoint(640, 400), model.geometry());
    EXPECT_EQ(ahead.mask(), marker);
    // Another layout is cut when it opens.
    model.setPetals(petalActions(4), ActionMode::convert);
    ahead.place(QPoint(640, 400), model.geometry());
    EXPECT_EQ(ahead.mask(), WheelPanel::cutFor(model.geometry(), std::nullopt, ahead.width()));
}
