/*
 * Drives the toast controller through a hand-moved clock and a fake panel, so timeouts are checked
 * to the millisecond without waiting. Most tests put a state into the model, either through a show
 * call or by setting it and calling present(), then advance the clock and read back the model and
 * the panel. The model tells which card is current, while the panel tells what was put on screen.
 * The last test builds its own controller, because it has to destroy it before the clock moves.
 */
#include "fakes.h"
#include "manualscheduler.h"

#include "run/toastcontroller.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ostrel::run;
using ostrel::test::FakeToastPanel;
using ostrel::test::ManualScheduler;

namespace {

// The toast is declared last because its factory writes to the members above it and it holds a
// reference to the clock. Members are destroyed in reverse order, so the toast goes first.
struct ToastFixture : ::testing::Test {
    ManualScheduler clock;
    FakeToastPanel *panel = nullptr;
    int panelsMade = 0;
    ToastController toast { [this](ToastController &) {
                               ++panelsMade;
                               // The raw pointer is taken before ownership passes to the caller.
                               // It stays null until a first presentation runs this factory, so
                               // tests read it after showing something.
                               auto made = std::make_unique<FakeToastPanel>();
                               panel = made.get();
                               return made;
                           },
                            clock };
};

} // namespace

TEST_F(ToastFixture, StartsHiddenAndMakesItsPanelOnceOnFirstPresentation)
{
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_EQ(toast.model().progress(), 0);
    EXPECT_EQ(toast.panel(), nullptr);
    toast.showWorking(u"Resize…"_s, {});
    toast.showDone(u"Saved"_s, std::nullopt, {});
    toast.hide();
    toast.showWorking(u"Resize…"_s, {});
    EXPECT_EQ(panelsMade, 1);
    EXPECT_TRUE(panel->visible);
}

TEST_F(ToastFixture, DoneHidesAfterSixSeconds)
{
    const QList<QUrl> outputs { QUrl::fromLocalFile(u"/tmp/a.png"_s) };
    toast.showDone(u"Saved “a.png”"_s, u"~/Pictures"_s, outputs);
    EXPECT_EQ(toast.model().state(), ToastModel::State(ToastModel::Done { u"Saved “a.png”"_s, u"~/Pictures"_s, outputs }));
    // The two steps meet the limit exactly: 5999 ms leaves the card up, and 1 ms more makes 6000
    // ms.
    clock.advance(5999ms);
    EXPECT_TRUE(panel->visible);
    clock.advance(1ms);
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(ToastFixture, WorkingCancelsAPendingHideAndStaysWithoutTimer)
{
    toast.showDone(u"Saved"_s, std::nullopt, {});
    clock.advance(3s);
    bool cancelled = false;
    // A non-zero value first, so that the 0 expected below proves showWorking resets the progress.
    toast.model().setProgress(0.7);
    toast.showWorking(u"Compress…"_s, [&] { cancelled = true; });
    EXPECT_EQ(toast.model().progress(), 0);
    // The done card's hide was due 3 s from here, so 60 s runs well past it.
    clock.advance(60s);
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(std::holds_alternative<ToastModel::Working>(toast.model().state()));
    // Cancel runs the owner's action; the card stays until the owner replaces it.
    toast.model().onCancel()();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(panel->visible);
}

TEST_F(ToastFixture, OnlyTheLatestScheduledHideCounts)
{
    toast.model().setState(ToastModel::Failed { u"Nope"_s, std::nullopt });
    toast.present();
    toast.scheduleHide(14s);
    toast.scheduleHide(7s);
    clock.advance(7s);
    EXPECT_TRUE(toast.model().isHidden());

    toast.model().setState(ToastModel::Offer { u"Download?"_s, u"https://x"_s, u"Download"_s, u"arrow"_s, false });
    toast.present();
    toast.scheduleHide(2s);
    toast.scheduleHide(10s);
    // The clock stood at 7 s when this offer appeared, so it now reads 16 s. That is past the
    // replaced 2 s hide (due at 9 s) and also the 14 s one from the first half (due at 14 s). The
    // last hide is due at 17 s.
    clock.advance(9s);
    EXPECT_FALSE(toast.model().isHidden());
    clock.advance(1s);
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(ToastFixture, AnEarlierHideNeverRemovesALaterCard)
{
    toast.showDone(u"First"_s, std::nullopt, {});
    clock.advance(4s);
    // Restarts the six seconds at 4 s, so this card is due at 10 s: still up at 8 s, gone at 10 s.
    toast.showDone(u"Second"_s, std::nullopt, {});
    clock.advance(4s); // the first card's hide would have fired here
    EXPECT_FALSE(toast.model().isHidden());
    clock.advance(2s);
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(ToastFixture, HideKeepsActionsAndProgress)
{
    toast.showWorking(u"Zip…"_s, [] {});
    toast.model().setProgress(0.4);
    toast.model().setOnOffer([] {});
    toast.hide();
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_TRUE(toast.model().onCancel());
    EXPECT_TRUE(toast.model().onOffer());
    EXPECT_EQ(toast.model().progress(), 0.4);
    EXPECT_FALSE(toast.hasPendingHide());
}

// Unlike showWorking, showDone leaves the progress as it was.
TEST_F(ToastFixture, DoneClearsTheCancelActionOnly)
{
    toast.showWorking(u"Zip…"_s, [] {});
    toast.model().setOnOffer([] {});
    toast.model().setProgress(0.5);
    toast.showDone(u"Saved"_s, std::nullopt, {});
    EXPECT_FALSE(toast.model().onCancel());
    EXPECT_TRUE(toast.model().onOffer());
    EXPECT_EQ(toast.model().progress(), 0.5);
}

TEST_F(ToastFixture, HeightFollowsTheState)
{
    struct Case {
        ToastModel::State state;
        int height;
    };
    const QList<Case> cases {
        { ToastModel::Working { u"a"_s }, 72 },
        { ToastModel::Done { u"a"_s, std::nullopt, {} }, 72 },
        { ToastModel::Failed { u"a"_s, std::nullopt }, 96 },
        { ToastModel::Failed { u"a"_s, u"OT-ABCDEF"_s }, 96 },
        { ToastModel::Failed { u"a"_s, u"OT-ABCDEF"_s, { QUrl::fromLocalFile(u"/tmp/a.png"_s) } }, 120 },
        { ToastModel::Offer { u"a"_s, u"b"_s, u"c"_s, u"d"_s, false }, 72 },
        { ToastModel::Offer { u"a"_s, u"b"_s, u"c"_s, u"d"_s, true }, 96 },
    };
    for (const Case &c : cases) {
        toast.model().setState(c.state);
        toast.present();
        // One panel serves every case and its list of heights grows, so the last entry belongs to
        // this case.
        EXPECT_EQ(panel->heights.last(), c.height);
    }
}

TEST_F(ToastFixture, StatesCompareByEveryField)
{
    using S = ToastModel::State;
    const QUrl a = QUrl::fromLocalFile(u"/a"_s);
    const QUrl b = QUrl::fromLocalFile(u"/b"_s);
    EXPECT_EQ(S(ToastModel::Done { u"t"_s, std::nullopt, { a, b } }), S(ToastModel::Done { u"t"_s, std::nullopt, { a, b } }));
    EXPECT_NE(S(ToastModel::Done { u"t"_s, std::nullopt, { a, b } }), S(ToastModel::Done { u"t"_s, std::nullopt, { b, a } }));
    // An optional holding a string differs from nullopt even when that string is empty.
    EXPECT_NE(S(ToastModel::Done { u"t"_s, u""_s, {} }), S(ToastModel::Done { u"t"_s, std::nullopt, {} }));
    EXPECT_NE(S(ToastModel::Working { u"t"_s }), S(ToastModel::Failed { u"t"_s, std::nullopt }));
    EXPECT_EQ(S(ToastModel::Hidden {}), S(ToastModel::Hidden {}));
}

TEST(ToastController, ATimedHideAfterTheControllerIsGoneDoesNothing)
{
    ManualScheduler clock;
    {
        // The factory is empty here, so showDone also has to work without a panel. The inner scope
        // ends with the hide still pending, while the clock lives on.
        ToastController toast({}, clock);
        toast.showDone(u"Saved"_s, std::nullopt, {});
    }
    clock.advance(10s);
    // Getting here without a crash is the whole check.
    SUCCEED();
}
