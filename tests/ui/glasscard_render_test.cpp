/*
 * Draws the card and the backdrop in a host window, in both layout directions, and compares single
 * pixels with colours blended by hand. Each expected colour starts from the host's background and
 * passes through `over` once per layer, bottom to top, so the order of the calls is the order of
 * the layers. Renders are saved before their pixels are checked, so a failing test still leaves
 * its picture.
 */
#include "render.h"

#include "ui/glassbackdrop.h"
#include "ui/glasscard.h"
#include "ui/palette.h"
#include "ui/visualeffectblur.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace ostrel;
using test::colorNear;
using test::over;
using ui::Palette;

namespace {

class GlassCardRender : public test::BothDirections {
};

// White goes down first, the card colour over it. With 0.06 of white the red channel goes from 11
// to 25.6, then to 0.78 * 19 + 0.22 * 25.6, about 20.
QColor cardFill(qreal whiteOpacity)
{
    return over(over(test::RenderHost::background(), Palette::withOpacity(Qt::white, whiteOpacity)),
                Palette::withOpacity(Palette::card(), 0.78));
}

} // namespace

TEST_P(GlassCardRender, LayersGeometryAndBorderAboveTheContent)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(220, 140), QMargins(20, 20, 20, 20));
    auto *card = host.place(new ui::GlassCard(18, 0.06));
    host.showAndSettle();
    // The host's 220x140 less 20 on each side. The pixel positions below are counted from this
    // rectangle, so the test stops if it is off.
    ASSERT_EQ(card->geometry(), QRect(20, 20, 180, 100));
    QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("glasscard"), direction);

    const QColor fill = cardFill(0.06);
    EXPECT_TRUE(colorNear(image.pixelColor(110, 70), fill));
    // One pixel in from both edges, yet outside the rounding.
    EXPECT_TRUE(colorNear(image.pixelColor(21, 21), test::RenderHost::background())) << "rounded corner";
    EXPECT_TRUE(colorNear(image.pixelColor(19, 70), test::RenderHost::background())) << "nothing outside";
    // The 1-px border lies on the outermost row and column, inside the edge.
    EXPECT_TRUE(colorNear(image.pixelColor(110, 20), over(fill, Palette::withOpacity(Qt::white, 0.1))));
    EXPECT_TRUE(colorNear(image.pixelColor(20, 70), over(fill, Palette::withOpacity(Qt::white, 0.1))));
    // The plain fill is back one row down, so the border is one pixel thick.
    EXPECT_TRUE(colorNear(image.pixelColor(110, 21), fill));

    // Content added later stays under the border.
    auto *content = new QWidget(card);
    content->setAutoFillBackground(true);
    QPalette red = content->palette();
    red.setColor(QPalette::Window, Qt::red);
    content->setPalette(red);
    auto *layout = new QHBoxLayout(card);
    // Without margins the child also covers the border's row, which the last check needs.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // A child added to a visible parent stays hidden until it is shown.
    content->show();
    image = host.grabImage();
    test::saveRender(image, QStringLiteral("glasscard-content"), direction);
    EXPECT_TRUE(colorNear(image.pixelColor(110, 70), Qt::red));
    EXPECT_TRUE(colorNear(image.pixelColor(110, 20), over(Qt::red, Palette::withOpacity(Qt::white, 0.1))));
}

TEST_P(GlassCardRender, NoWhiteShowsOnlyTheCardFillAndBorder)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(120, 80), QMargins(10, 10, 10, 10));
    host.place(new ui::GlassCard(24, 0));
    const QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("glasscard-nowhite"), direction);
    // The white step is left out here: zero opacity must look the same as no layer.
    const QColor fill = over(test::RenderHost::background(), Palette::withOpacity(Palette::card(), 0.78));
    EXPECT_TRUE(colorNear(image.pixelColor(60, 40), fill));
    EXPECT_TRUE(colorNear(image.pixelColor(60, 10), over(fill, Palette::withOpacity(Qt::white, 0.1))));
}

TEST_P(GlassCardRender, BackdropGradientOverTheMaterial)
{
    const Qt::LayoutDirection direction = GetParam();
    // A height of 201 makes rows 0 and 200 the first and last, where the gradient has its end
    // colours.
    test::RenderHost host(direction, QSize(160, 201));
    host.place(new ui::GlassBackdrop);
    const QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("backdrop"), direction);
    // The gradient is not opaque: a tenth of this tint still shows at the top and 6% at the
    // bottom.
    const QColor material = over(test::RenderHost::background(), ui::VisualEffectBlur::tint(ui::VisualEffectBlur::Material::hudWindow));
    EXPECT_TRUE(colorNear(image.pixelColor(80, 0), over(material, Palette::withOpacity(Palette::navy(), 0.9))));
    EXPECT_TRUE(colorNear(image.pixelColor(80, 200), over(material, Palette::withOpacity(Palette::navyDeep(), 0.94))));
    EXPECT_EQ(image.pixelColor(0, 100), image.pixelColor(159, 100)) << "the gradient runs top to bottom only";
}

INSTANTIATE_TEST_SUITE_P(Directions, GlassCardRender, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft));
