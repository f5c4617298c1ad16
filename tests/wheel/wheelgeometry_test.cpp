#include "wheel/wheelgeometry.h"

#include <QPainterPath>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>

using ostrel::wheel::WheelGeometry;

namespace {

struct LayoutCase {
    int count;
    int inner;
    int outer;
    double innerDiameter;
    double innerRadius;
    double outerRadius; // 0 without an outer ring
    double size;
    double discRadius;
    double reach; // to 2 decimals
};

double radiusOf(const WheelGeometry::Slot &slot)
{
    return std::round(std::hypot(slot.center.x(), slot.center.y()));
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> { };

TEST_P(LayoutTable, MatchesTheWorkedResults)
{
    const LayoutCase c = GetParam();
    const WheelGeometry g(c.count);
    int inner = 0;
    int outer = 0;
    for (const auto &slot : g.slots()) {
        if (slot.ring == 0) {
            ++inner;
            EXPECT_EQ(slot.diameter, c.innerDiameter);
            EXPECT_EQ(radiusOf(slot), c.innerRadius);
        } else {
            ++outer;
            EXPECT_EQ(slot.diameter, 68);
            EXPECT_EQ(radiusOf(slot), c.outerRadius);
        }
    }
    EXPECT_EQ(inner, c.inner);
    EXPECT_EQ(outer, c.outer);
    EXPECT_EQ(g.size(), c.size);
    EXPECT_EQ(g.discRadius(), c.discRadius);
    EXPECT_EQ(g.centerRadius(), 52);
    EXPECT_NEAR(g.reach(), c.reach, 0.005);
}

// Every count from 0 to 26: the rings as the table of worked results gives
// them; the disc holding every petal (the one under the pointer grown by
// 1.08) with an 8-pt rim, so its edge never runs through a petal; the canvas
// holding the petals with 40 pt to spare and the disc with its shadow.
std::vector<LayoutCase> allCounts()
{
    std::vector<LayoutCase> cases;
    cases.push_back({ 0, 0, 0, 84, 0, 0, 408, 52, 52 });
    cases.push_back({ 1, 1, 0, 84, 122, 0, 454, 177, 177 });
    cases.push_back({ 2, 2, 0, 84, 122, 0, 454, 177, 177 });
    cases.push_back({ 3, 3, 0, 84, 122, 0, 462, 181, 181 });
    cases.push_back({ 4, 4, 0, 84, 122, 0, 454, 177, 177 });
    cases.push_back({ 5, 5, 0, 84, 136, 0, 492, 196, 196 });
    cases.push_back({ 6, 6, 0, 84, 136, 0, 490, 195, 195 });
    for (int n = 7; n <= 8; ++n) {
        cases.push_back({ n, n, 0, 84, 150, 0, 520, 210, 210 });
    }
    cases.push_back({ 9, 9, 0, 84, 160, 0, 540, 220, 220 });
    for (int n = 10; n <= 15; ++n) {
        // Eight outer petals all stand 22.5° off the diagonals, where a
        // petal reaches farthest: their disc is a point smaller.
        const bool offDiagonal = n - n / 2 == 8;
        cases.push_back({ n, n / 2, n - n / 2, 76, 140, 230, offDiagonal ? 658.0 : 660.0, offDiagonal ? 279.0 : 280.0,
                          offDiagonal ? 279.0 : 280.0 });
    }
    for (int n = 16; n <= 24; ++n) {
        const bool offDiagonal = n == 16;
        cases.push_back({ n, 8, n - 8, 76, 140, 230, offDiagonal ? 658.0 : 660.0, offDiagonal ? 279.0 : 280.0,
                          offDiagonal ? 279.0 : 280.0 });
    }
    cases.push_back({ 25, 8, 17, 76, 140, 241, 682, 291, 291 });
    cases.push_back({ 26, 8, 18, 76, 140, 255, 710, 305, 305 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Counts,
                         LayoutTable,
                         ::testing::ValuesIn(allCounts()),
                         [](const auto &info) { return "petals" + std::to_string(info.param.count); });

struct SlotCase {
    double x, y, angle;
};

void expectSlots(const WheelGeometry &g, qsizetype from, const std::vector<SlotCase> &expected)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto &slot = g.slots().at(from + qsizetype(i));
        EXPECT_EQ(slot.center.x(), expected[i].x) << "slot " << from + qsizetype(i);
        EXPECT_EQ(slot.center.y(), expected[i].y) << "slot " << from + qsizetype(i);
        EXPECT_EQ(slot.angle, expected[i].angle) << "slot " << from + qsizetype(i);
    }
}

TEST(WheelGeometry, OnePetalSitsStraightUp)
{
    const WheelGeometry g(1);
    ASSERT_EQ(g.slots().size(), 1);
    expectSlots(g, 0, { { 0, 122, 90 } });
    EXPECT_EQ(g.slots()[0].diameter, 84);
    // cos 90° × 122 is about 7.5e-15 and is stored as 0.
    EXPECT_EQ(std::signbit(g.slots()[0].center.x()), false);
}

TEST(WheelGeometry, TwoPetalsSitUpAndDown)
{
    expectSlots(WheelGeometry(2), 0, { { 0, 122, 90 }, { 0, -122, -90 } });
}

TEST(WheelGeometry, SixPetals)
{
    expectSlots(WheelGeometry(6),
                0,
                { { 0, 136, 90 },
                  { 117.779, 68, 30 },
                  { 117.779, -68, -30 },
                  { 0, -136, -90 },
                  { -117.779, -68, -150 },
                  { -117.779, 68, -210 } });
}

TEST(WheelGeometry, TwelvePetals)
{
    const WheelGeometry g(12);
    expectSlots(g,
                0,
                { { 0, 140, 90 },
                  { 121.244, 70, 30 },
                  { 121.244, -70, -30 },
                  { 0, -140, -90 },
                  { -121.244, -70, -150 },
                  { -121.244, 70, -210 },
                  { 115, 199.186, 60 },
                  { 230, 0, 0 },
                  { 115, -199.186, -60 },
                  { -115, -199.186, -120 },
                  { -230, 0, -180 },
                  { -115, 199.186, -240 } });
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g.slots()[i].ring, 0);
        EXPECT_EQ(g.slots()[i + 6].ring, 1);
    }
}

TEST(WheelGeometry, TwentySixPetals)
{
    const WheelGeometry g(26);
    ASSERT_EQ(g.slots().size(), 26);
    expectSlots(g, 0, { { 0, 140, 90 }, { 98.995, 98.995, 45 }, { 140, 0, 0 } });
    expectSlots(g, 7, { { -98.995, 98.995, -225 } });
    expectSlots(g, 8, { { 44.28, 251.126, 80 }, { 127.5, 220.836, 60 }, { 195.341, 163.911, 40 } });
    expectSlots(g, 25, { { -44.28, 251.126, -260 } });
}

TEST(WheelGeometry, CountsOutsideTheRangeAreClamped)
{
    EXPECT_EQ(WheelGeometry(30), WheelGeometry(26));
    EXPECT_EQ(WheelGeometry(-3), WheelGeometry(0));
    EXPECT_TRUE(WheelGeometry(0).slots().isEmpty());
    EXPECT_FALSE(WheelGeometry(5) == WheelGeometry(6));
}

TEST(WheelGeometry, RingSplits)
{
    const struct {
        int count, inner, outer;
    } cases[] = { { 9, 9, 0 }, { 10, 5, 5 }, { 11, 5, 6 }, { 15, 7, 8 }, { 16, 8, 8 }, { 17, 8, 9 } };
    for (const auto &c : cases) {
        const WheelGeometry g(c.count);
        int inner = 0;
        for (const auto &slot : g.slots()) {
            inner += slot.ring == 0 ? 1 : 0;
        }
        EXPECT_EQ(inner, c.inner) << c.count;
        EXPECT_EQ(g.slots().size() - inner, c.outer) << c.count;
    }
}

TEST(WheelGeometry, HitTest)
{
    const WheelGeometry six(6);
    const struct {
        QPointF point;
        std::optional<qsizetype> expected;
    } cases[] = {
        { { 0, 52 }, std::nullopt }, // exactly on the centre disc's edge
        { { 0, 0 }, std::nullopt },
        { { 0, 136 }, 0 },
        { { 0, 136 + 42 + 10 }, 0 }, // 10 pt beyond the petal's edge still hits
        { { 0, 136 + 42 + 10.01 }, std::nullopt },
        { { 117.779, -68 }, 2 },
        { { -117.779, 68 }, 5 },
        { { 90, 0 }, std::nullopt }, // between petals 1 and 2, too far from both
    };
    for (const auto &c : cases) {
        EXPECT_EQ(six.hitTest(c.point), c.expected) << c.point.x() << "," << c.point.y();
    }

    // Between the rings of a 20-petal wheel, along 45°: the inner petal 1 at
    // 140 and the outer petal 9 at 230 both qualify; the nearer one wins,
    // though it comes later in the slot order.
    const WheelGeometry twenty(20);
    ASSERT_EQ(twenty.slots()[1].angle, 45);
    ASSERT_EQ(twenty.slots()[9].angle, 45);
    const auto along45 = [](double r) { return QPointF(r * std::sqrt(0.5), r * std::sqrt(0.5)); };
    EXPECT_EQ(twenty.hitTest(along45(184)), 1); // 44 from the inner, 46 from the outer
    EXPECT_EQ(twenty.hitTest(along45(187)), 9); // 47 from the inner, 43 from the outer

    const WheelGeometry none(0);
    EXPECT_EQ(none.hitTest({ 100, 100 }), std::nullopt);
}

TEST(WheelGeometry, IsInsideIncludesTheBand)
{
    const WheelGeometry g(6); // disc radius 195
    EXPECT_TRUE(g.isInside({ 0, 207 }));
    EXPECT_TRUE(g.isInside({ -207, 0 }));
    EXPECT_FALSE(g.isInside({ 0, 207.001 }));
    EXPECT_TRUE(g.isInside({ 0, 0 }));
}

// Every petal of every layout, as drawn (a square with rounded corners of
// 0.34 of its side) and as grown under the pointer, lies inside the
// backdrop disc with at least 8 pt between it and the disc's edge; the disc
// is no larger than that asks; the canvas holds the disc, 50 pt of its
// shadow and the petals with 40 pt to spare.
TEST(WheelGeometry, EveryPetalSitsInsideTheDiscWithARim)
{
    for (int count = 1; count <= WheelGeometry::maxPetals; ++count) {
        SCOPED_TRACE(count);
        const WheelGeometry g(count);
        double farthest = 0;
        for (qsizetype i = 0; i < g.slots().size(); ++i) {
            const WheelGeometry::Slot &slot = g.slots().at(i);
            for (const double grown : { 1.0, 1.08 }) {
                const double side = slot.diameter * grown;
                const double radius = WheelGeometry::cornerRatio * side;
                QPainterPath petal;
                const QRectF square(slot.center.x() - side / 2, slot.center.y() - side / 2, side, side);
                petal.addRoundedRect(square, radius, radius);
                for (const QPolygonF &outline : petal.toFillPolygons()) {
                    for (const QPointF &point : outline) {
                        const double distance = std::hypot(point.x(), point.y());
                        EXPECT_LE(distance, g.discRadius() - 8) << "petal " << i << " grown " << grown;
                        farthest = std::max(farthest, distance);
                    }
                }
            }
            EXPECT_GE(g.size() / 2, std::hypot(slot.center.x(), slot.center.y()) + slot.diameter / 2 + 40);
        }
        EXPECT_LE(g.discRadius(), farthest + 8 + 1.5) << "no larger than the rim asks";
        EXPECT_GE(g.size() / 2, g.discRadius() + 50);
        EXPECT_GE(g.reach(), g.discRadius());
    }
}

TEST(WheelGeometry, ClampIntoAScreen)
{
    const WheelGeometry g(26);
    const double m = g.reach() + 8; // 313
    const QRectF screen(0, 25, 1280, 775);
    const struct {
        QPointF center;
        QRectF frame;
        QPointF expected;
    } cases[] = {
        { { 0, 400 }, screen, { m, 400 } },
        { { 1280, 400 }, screen, { 1280 - m, 400 } },
        { { 640, 0 }, screen, { 640, 25 + m } },
        { { 640, 800 }, screen, { 640, 800 - m } },
        { { 0, 0 }, screen, { m, 25 + m } },
        { { 640, 400 }, screen, { 640, 400 } },
        // Too narrow: centred horizontally, still clamped vertically.
        { { 10, 0 }, QRectF(100, 0, 614, 900), { 407, m } },
        { { 10, 450 }, QRectF(100, 0, 2 * m, 900), { 100 + m, 450 } },
    };
    for (const auto &c : cases) {
        const QPointF got = g.clampCenter(c.center, c.frame, 8);
        EXPECT_NEAR(got.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(got.y(), c.expected.y(), 1e-9);
    }
    EXPECT_EQ(m, 313);
}

} // namespace
