#include "render.h"

#include "ui/glassbackdrop.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace ostrel;
using ui::GlassBackdrop;

namespace {

// The backdrop (with a child, as windows have) drawn over a surface that
// holds `before`.
QImage paintedOver(GlassBackdrop &backdrop, QColor before)
{
    QImage image(backdrop.size(), QImage::Format_RGB32);
    image.fill(before);
    backdrop.render(&image);
    return image;
}

} // namespace

// A window's surface keeps what the last picture left; every repaint of the
// backdrop covers all of it, so nothing of a page shown before stays.
TEST(GlassBackdrop, EveryRepaintCoversWhatWasThere)
{
    for (const auto edge : { GlassBackdrop::Edge::none, GlassBackdrop::Edge::visible }) {
        GlassBackdrop backdrop(nullptr, edge);
        auto *layout = new QVBoxLayout(&backdrop);
        layout->addWidget(new QLabel(QStringLiteral("Petals")));
        backdrop.resize(240, 140);
        const QImage overRed = paintedOver(backdrop, Qt::red);
        const QImage overWhite = paintedOver(backdrop, Qt::white);
        EXPECT_EQ(overRed, overWhite);
    }
}

// A sheet's edge is a light hairline inside its border, on every side.
TEST(GlassBackdrop, ASheetsEdgeShowsOnEverySide)
{
    GlassBackdrop backdrop(nullptr, GlassBackdrop::Edge::visible);
    backdrop.resize(200, 100);
    const QImage image = paintedOver(backdrop, Qt::black);
    const QPoint edges[][2] = {
        { { 0, 50 }, { 3, 50 } }, { { 199, 50 }, { 196, 50 } }, { { 100, 0 }, { 100, 3 } }, { { 100, 99 }, { 100, 96 } }
    };
    for (const auto &[edge, inside] : edges) {
        EXPECT_GT(qGray(image.pixel(edge)), qGray(image.pixel(inside)) + 25) << edge.x() << "," << edge.y();
    }
}
