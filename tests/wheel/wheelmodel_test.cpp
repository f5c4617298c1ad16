/*
 * Drives a WheelModel through its setters, with no view, and checks what it reports back. Setting
 * the petals is the central step: it also settles the geometry, the mode, the empty message and
 * whether the hovered petal is kept. Each test builds its own model, so the language is the one
 * setting they share.
 */
#include "support/petalaction.h"

#include "localisation/l10n.h"
#include "wheel/wheelmodel.h"

#include <gtest/gtest.h>

using namespace ostrel::wheelui;
using ostrel::actions::ActionMode;
using ostrel::localisation::L10n;
using ostrel::test::petalActions;
using ostrel::wheel::WheelGeometry;

namespace {

// The language is set through a static call and outlives a test, so it is fixed to English for the
// literal texts compared below and handed back to the system's afterwards.
class WheelModelTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(L10n::Language::en); }
    void TearDown() override { L10n::setLanguage(L10n::Language::system); }
};

TEST_F(WheelModelTest, ANewModel)
{
    WheelModel model;
    // The canvas already has the size of a 26-petal layout, 710, while the geometry is still that
    // of an empty wheel, 408.
    EXPECT_EQ(model.canvasSize(), 710);
    EXPECT_EQ(model.geometry().size(), 408);
    EXPECT_EQ(model.mode(), ActionMode::convert);
    EXPECT_EQ(model.phase(), WheelModel::Phase {});
    EXPECT_FALSE(model.bloomed());
    EXPECT_EQ(model.motion(), WheelModel::Level::full);
}

TEST_F(WheelModelTest, NoActionsShowTheMessage)
{
    WheelModel model;
    model.setPetals({}, ActionMode::tools);
    EXPECT_TRUE(model.petals().isEmpty());
    EXPECT_EQ(model.geometry(), WheelGeometry(0));
    EXPECT_EQ(model.mode(), ActionMode::tools);
    EXPECT_EQ(model.emptyMessage(), std::optional<QString>(u"No actions for this file type"_qs));
    model.setPetals(petalActions(3), ActionMode::tools);
    EXPECT_FALSE(model.emptyMessage().has_value());
}

TEST_F(WheelModelTest, AtMostTwentySixPetalsInOrder)
{
    WheelModel model;
    // Four more than the wheel holds: p26 to p29 are dropped.
    model.setPetals(petalActions(30), ActionMode::convert);
    ASSERT_EQ(model.petals().size(), 26);
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(model.petals()[i].id, u"p"_qs + QString::number(i));
        EXPECT_EQ(model.petals()[i].index, i);
        EXPECT_EQ(model.petals()[i].slot, WheelGeometry(26).slots()[i]);
        // A full wheel puts 8 petals on the inner ring, so indexes 8 to 25 fall on the outer one.
        EXPECT_EQ(model.petals()[i].slot.ring, i < 8 ? 0 : 1);
    }
    EXPECT_EQ(model.petals()[0].title, u"PNG"_qs);
    EXPECT_EQ(model.petals()[0].symbol, u"photo"_qs);
}

TEST_F(WheelModelTest, HoverSurvivesOnlyWhileItsPetalStays)
{
    WheelModel model;
    model.setPetals(petalActions(6), ActionMode::convert);
    model.setHoveredID(u"p4"_qs);
    // Five petals run from p0 to p4, so the hovered one is just kept; four end at p3 and clear it.
    model.setPetals(petalActions(5), ActionMode::tools);
    EXPECT_EQ(model.hoveredID(), std::optional<QString>(u"p4"_qs));
    model.setPetals(petalActions(4), ActionMode::tools);
    EXPECT_FALSE(model.hoveredID().has_value());
}

TEST_F(WheelModelTest, ResetKeepsWhatTheNextOpeningReplaces)
{
    WheelModel model;
    model.setPetals(petalActions(6), ActionMode::share);
    model.setSummary(u"2 files"_qs);
    model.setSizeText(u"1.2 MB"_qs);
    model.setPhase({ WheelModel::Phase::running });
    model.setRunningID(u"p1"_qs);
    model.setProgress(0.5);
    model.setBloomed(true);
    model.setHoveredID(u"p2"_qs);
    model.reset();
    EXPECT_EQ(model.phase(), WheelModel::Phase {});
    EXPECT_FALSE(model.runningID().has_value());
    EXPECT_FALSE(model.hoveredID().has_value());
    EXPECT_EQ(model.progress(), 0);
    EXPECT_FALSE(model.bloomed());
    EXPECT_EQ(model.mode(), ActionMode::share);
    EXPECT_EQ(model.petals().size(), 6);
    EXPECT_EQ(model.summary(), u"2 files"_qs);
    EXPECT_EQ(model.sizeText(), u"1.2 MB"_qs);
}

TEST_F(WheelModelTest, PetalAtAPoint)
{
    WheelModel model;
    model.setPetals(petalActions(6), ActionMode::convert);
    EXPECT_EQ(model.petalAt({ 0, 136 })->id, u"p0"_qs);
    EXPECT_EQ(model.petalAt({ -117.779, 68 })->id, u"p5"_qs);
    EXPECT_FALSE(model.petalAt({ 0, 0 }).has_value());
    // 164 from the centre of p0, whose hit area ends at 42 + 10 = 52.
    EXPECT_FALSE(model.petalAt({ 0, 300 }).has_value());
}

TEST_F(WheelModelTest, PhasesCompare)
{
    using Phase = WheelModel::Phase;
    EXPECT_EQ(Phase::finishedWith(true), Phase::finishedWith(true));
    EXPECT_FALSE(Phase::finishedWith(true) == Phase::finishedWith(false));
    // The flag separates finished phases but not open ones. The extra parentheses keep the macro
    // from splitting its argument at the commas inside the braces.
    EXPECT_TRUE((Phase { Phase::open, true } == Phase { Phase::open, false }));
    EXPECT_FALSE((Phase { Phase::open } == Phase { Phase::running }));
}

} // namespace
