/*
 * Checks how ActionRegistry orders, filters, replaces and lazily makes actions. Listings for a
 * mode leave out unavailable actions and, when matched against an input, also the disabled and
 * refusing ones. Actions come either directly or from families, whose maker functions run when a
 * lookup or listing needs them. Counters captured by the makers and by the fake show when the
 * registry calls out, and the last test does this from several threads at once.
 */
#include "fakeaction.h"

#include "actions/actionregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ostrel::actions;
using ostrel::test::fake;

namespace {

// Reduces a listing to its ids, so that one comparison checks both the members and their order.
QStringList ids(const QList<ActionPtr> &actions)
{
    QStringList list;
    for (const auto &action : actions) {
        list.append(action->id());
    }
    return list;
}

// Listings by acceptance are empty for an empty input, so those tests need at least one file.
ActionInput oneFile()
{
    return ActionInput({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")) });
}

} // namespace

TEST(ActionRegistry, SortsBySortOrderThenId)
{
    // Within each tied sort order the ids are registered in reverse, so sorting by number alone,
    // even stably, would fail. Order 30, for example, is given as tools.video.extractAudio,
    // tools.image.crop, tools.audio.trim and must come out the other way round. convert.image.png
    // has order 0 but belongs to another mode, so it must not appear.
    ActionRegistry registry({
        fake(QStringLiteral("tools.video.extractAudio"), ActionMode::tools, 30),
        fake(QStringLiteral("tools.pdf.merge"), ActionMode::tools, 20),
        fake(QStringLiteral("tools.image.crop"), ActionMode::tools, 30),
        fake(QStringLiteral("tools.video.compress"), ActionMode::tools, 10),
        fake(QStringLiteral("tools.audio.trim"), ActionMode::tools, 30),
        fake(QStringLiteral("tools.image.resize"), ActionMode::tools, 20),
        fake(QStringLiteral("tools.compress"), ActionMode::tools, 10),
        fake(QStringLiteral("tools.negative"), ActionMode::tools, -5),
        fake(QStringLiteral("convert.image.png"), ActionMode::convert, 0),
    });
    const QStringList expected { QStringLiteral("tools.negative"),     QStringLiteral("tools.compress"),
                                 QStringLiteral("tools.video.compress"), QStringLiteral("tools.image.resize"),
                                 QStringLiteral("tools.pdf.merge"),    QStringLiteral("tools.audio.trim"),
                                 QStringLiteral("tools.image.crop"),   QStringLiteral("tools.video.extractAudio") };
    EXPECT_EQ(ids(registry.modeActions(ActionMode::tools)), expected);
    EXPECT_EQ(ids(registry.acceptingActions(ActionMode::tools, oneFile(), {})), expected);
}

TEST(ActionRegistry, AcceptanceDisabledAndEmptyInput)
{
    ActionRegistry registry({
        fake(QStringLiteral("tools.a"), ActionMode::tools, 1),
        fake(QStringLiteral("tools.b"), ActionMode::tools, 2, false),
        fake(QStringLiteral("tools.c"), ActionMode::tools, 3),
        fake(QStringLiteral("share.a"), ActionMode::share, 1),
    });
    // Of the three tools, b refuses the input and c is disabled, which leaves a. The disabled id
    // "nobody" matches no action and has no effect.
    EXPECT_EQ(ids(registry.acceptingActions(ActionMode::tools, oneFile(), { QStringLiteral("tools.c"),
                                                                           QStringLiteral("nobody") })),
              QStringList { QStringLiteral("tools.a") });
    // Listing a mode without an input ignores acceptance, so the refusing b is counted too.
    EXPECT_EQ(registry.modeActions(ActionMode::tools).size(), 3);
    for (ActionMode mode : ActionMode::allCases()) {
        // Holds even for fakes that would accept anything: with no files there is nothing to
        // offer.
        EXPECT_TRUE(registry.acceptingActions(mode, ActionInput(), {}).isEmpty());
    }
}

TEST(ActionRegistry, AnUnavailableActionIsNeverListedAndAskedOnlyWhenListed)
{
    // Counts the calls to isAvailable through a reference, since the method is const. The counter
    // is declared before the registry and so outlives it.
    struct Unavailable final : ostrel::test::FakeAction {
        explicit Unavailable(int &asked)
            : FakeAction(QStringLiteral("tools.missing"), ActionMode::tools, 2)
            , asked(asked)
        {
        }
        bool isAvailable() const override
        {
            ++asked;
            return false;
        }
        int &asked;
    };
    int asked = 0;
    ActionRegistry registry({ fake(QStringLiteral("tools.a"), ActionMode::tools, 1),
                              std::make_shared<Unavailable>(asked),
                              fake(QStringLiteral("share.a"), ActionMode::share, 1) });
    // Asking about availability may be costly, so building the registry must not do it.
    EXPECT_EQ(asked, 0);
    // all() counts the unavailable action as well, and does so without asking it.
    EXPECT_EQ(registry.all().size(), 3);
    EXPECT_EQ(asked, 0);
    // Listing or looking up share actions must not ask the unavailable one, which is a tool.
    EXPECT_EQ(ids(registry.modeActions(ActionMode::share)), QStringList { QStringLiteral("share.a") });
    EXPECT_EQ(ids(registry.acceptingActions(ActionMode::share, oneFile(), {})), QStringList { QStringLiteral("share.a") });
    EXPECT_EQ(registry.action(QStringLiteral("share.a"))->id(), u"share.a");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ids(registry.modeActions(ActionMode::tools)), QStringList { QStringLiteral("tools.a") });
    EXPECT_EQ(ids(registry.acceptingActions(ActionMode::tools, oneFile(), {})), QStringList { QStringLiteral("tools.a") });
    // A lookup by id treats an unavailable action as if it were not registered.
    EXPECT_EQ(registry.action(QStringLiteral("tools.missing")), nullptr);
    // The exact number of calls is left open, so the registry may ask again or remember the
    // answer.
    EXPECT_GT(asked, 0);
}

TEST(ActionRegistry, RegisterReplacesById)
{
    ActionRegistry registry({ fake(QStringLiteral("tools.a"), ActionMode::tools, 1),
                              fake(QStringLiteral("tools.b"), ActionMode::tools, 2) });
    // Same id but a different mode and sort order: the id alone decides what is replaced.
    auto replacement = fake(QStringLiteral("tools.a"), ActionMode::share, 9);
    registry.registerAction(replacement);
    EXPECT_EQ(ids(registry.all()), (QStringList { QStringLiteral("tools.b"), QStringLiteral("tools.a") }));
    // Compares pointers, so this is the new object and not merely one with the same id.
    EXPECT_EQ(registry.action(QStringLiteral("tools.a")), replacement);
    // Ids are matched with case.
    EXPECT_EQ(registry.action(QStringLiteral("TOOLS.A")), nullptr);
}

TEST(ActionRegistry, AcceptsIsNeverCalledUnderTheLock)
{
    ActionRegistry registry;
    struct Reentrant final : ostrel::test::FakeAction {
        explicit Reentrant(ActionRegistry &r)
            : FakeAction(QStringLiteral("tools.r"), ActionMode::tools, 1)
            , registry(r)
        {
        }
        // Calls back into the registry from within acceptingActions. If that held a non-recursive
        // lock during the call, the test would hang here rather than fail a check.
        bool accepts(const ActionInput &) const override { return registry.action(QStringLiteral("tools.r")) != nullptr; }
        ActionRegistry &registry;
    };
    // Registered after construction because the action needs a reference to a registry that
    // already exists.
    registry.registerAction(std::make_shared<Reentrant>(registry));
    EXPECT_EQ(registry.acceptingActions(ActionMode::tools, oneFile(), {}).size(), 1);
}

TEST(ActionRegistry, FamiliesAreMadeOnlyWhenAnIdTheyClaimOrAListingNeedsThem)
{
    // These count how often each family's maker runs. The makers capture them by reference, so
    // they are declared before the registry.
    int imageMade = 0;
    int soundMade = 0;
    ActionRegistry registry(ActionRegistry::Lazily::fromFamilies,
                            {
                                ActionFamily { { QStringLiteral("convert.image.") },
                                               [&] {
                                                   ++imageMade;
                                                   return QList<ActionPtr> { fake(QStringLiteral("convert.image.png"),
                                                                                  ActionMode::convert, 1) };
                                               } },
                                ActionFamily { { QStringLiteral("convert.audio."), QStringLiteral("tools.audio.") },
                                               [&] {
                                                   ++soundMade;
                                                   return QList<ActionPtr> {
                                                       fake(QStringLiteral("convert.audio.alac"), ActionMode::convert, 2),
                                                       // Claimed by no prefix: found only once every family is made.
                                                       fake(QStringLiteral("odd.one"), ActionMode::tools, 3),
                                                   };
                                               } },
                            });
    // The prefix "convert.audio." belongs to the second family, so that one alone is made and the
    // image family stays closed.
    ASSERT_TRUE(registry.action(QStringLiteral("convert.audio.alac")));
    EXPECT_EQ(imageMade, 0);
    EXPECT_EQ(soundMade, 1);

    // An id its claimant lacks, or one nobody claims, opens every family
    // before it is called missing.
    EXPECT_FALSE(registry.action(QStringLiteral("tools.audio.trim")));
    ASSERT_TRUE(registry.action(QStringLiteral("odd.one")));
    // Still one each: the failed lookup had already opened both families, and finding odd.one made
    // neither of them again.
    EXPECT_EQ(imageMade, 1);
    EXPECT_EQ(soundMade, 1);
    // The image action comes first although the sound family was made first, so the order in which
    // lookups open families does not show in the listing.
    EXPECT_EQ(ids(registry.all()),
              (QStringList { QStringLiteral("convert.image.png"), QStringLiteral("convert.audio.alac"),
                             QStringLiteral("odd.one") }));
    EXPECT_EQ(imageMade, 1);
}

TEST(ActionRegistry, ARegisteredActionHidesAFamilysOwnEvenBeforeItIsMade)
{
    int made = 0;
    ActionRegistry registry(ActionRegistry::Lazily::fromFamilies,
                            { ActionFamily { { QStringLiteral("tools.") }, [&] {
                                                ++made;
                                                return QList<ActionPtr> { fake(QStringLiteral("tools.a"), ActionMode::tools, 1),
                                                                          fake(QStringLiteral("tools.b"), ActionMode::tools, 2) };
                                            } } });
    // Shares its id with an action of the family, which has not been made yet.
    const ActionPtr mine = fake(QStringLiteral("tools.a"), ActionMode::tools, 9);
    registry.registerAction(mine);
    EXPECT_EQ(registry.action(QStringLiteral("tools.a")), mine);
    // The registered action answers the lookup by itself, although the prefix "tools." also claims
    // its id.
    EXPECT_EQ(made, 0);
    // Listing everything does make the family. Its tools.b is kept and its own tools.a is dropped,
    // which leaves two entries instead of three.
    EXPECT_EQ(ids(registry.all()), (QStringList { QStringLiteral("tools.b"), QStringLiteral("tools.a") }));
    // The ids alone cannot tell which tools.a survived, so the pointer is compared.
    EXPECT_EQ(registry.all().last(), mine);
}

TEST(ActionRegistry, AFamilyIsMadeOnceWhenManyThreadsNeedIt)
{
    std::atomic<int> made = 0;
    ActionRegistry registry(ActionRegistry::Lazily::fromFamilies,
                            { ActionFamily { { QStringLiteral("tools.") }, [&] {
                                                ++made;
                                                // Holds the maker open for 20 ms, so that other
                                                // threads are likely to arrive while the family is
                                                // still being made.
                                                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                return QList<ActionPtr> { fake(QStringLiteral("tools.a"), ActionMode::tools, 1) };
                                            } } });
    std::vector<std::thread> threads;
    std::atomic<int> found = 0;
    for (int i = 0; i < 8; ++i) {
        // The index is copied, since the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            // Odd threads look up the id and even ones list everything, so four take each path. A
            // thread that arrives during the making has to wait for it: an unfinished family would
            // give null or an empty list.
            if (i % 2 ? registry.action(QStringLiteral("tools.a")) != nullptr : registry.all().size() == 1) {
                ++found;
            }
        });
    }
    for (auto &thread : threads) {
        // Joined before the counters are read, and also because destroying a std::thread that is
        // still joinable ends the process.
        thread.join();
    }
    EXPECT_EQ(made, 1);
    // All eight threads saw the finished family, though its maker ran once.
    EXPECT_EQ(found, 8);
}
