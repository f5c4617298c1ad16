// The command-line tool's way through the runner.

#include "actions/fakeaction.h"

#include "run/headlessrunner.h"

#include "actions/actionerror.h"
#include "actions/actionregistry.h"
#include "support/testsupport.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::run;
using ostrel::actions::ActionContext;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionInteraction;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;
using ostrel::actions::ActionResult;
using ostrel::actions::OptionField;

namespace {

struct HeadlessFixture : ::testing::Test {
    ostrel::test::TempDir dir;
    ostrel::actions::ActionRegistry registry;
    // headless keeps the registry's address and a lambda that reads dir, so both are declared
    // before it: they are built first and destroyed after it.
    HeadlessRunner headless { [this] { return ostrel::actions::OutputPlanner(QUrl::fromLocalFile(dir.path()), {}); },
                              &registry };
    std::optional<RunReport> report;

    void SetUp() override
    {
        QObject::connect(&headless.runner(), &ActionRunner::runFinished,
                         [this](const RunReport &finished) { report = finished; });
    }
    // The report arrives only through runFinished, so a test asserts this before it dereferences
    // report.
    bool finished() { return ostrel::test::waitUntil([&] { return report.has_value(); }); }
};

} // namespace

TEST_F(HeadlessFixture, RunsWithResolvedOptionsIntoThePlannersFolder)
{
    auto action = std::make_shared<ostrel::test::FakeAction>(u"tools.image.resize"_s, ActionMode::tools, 10);
    action->withInteraction(ActionInteraction::options(
        { OptionField(u"size"_s, u"tool.resize.size"_s, OptionField::text(u"x"_s), u"half"_s),
          OptionField(u"long"_s, u"tool.resize.customLong"_s, OptionField::number(1, 10, 1), u"5"_s) }));
    ActionOptions seen;
    // The callback writes to seen by reference, so the test reads seen only after the run has
    // finished.
    action->withRun([&seen](const ActionInput &in, const ActionOptions &options, const ActionContext &context) {
        seen = options;
        context.reportProgress(0.5);
        // in.png in the temporary folder, with the suffix small and the extension png, becomes
        // in-small.png in the same folder.
        return ActionResult { { context.planner.outputURL(in.urls().first(), u"small"_s, u"png"_s) }, std::nullopt, {} };
    });
    QList<double> progress;
    // Connected before perform, so the 0.5 reported during the run cannot be missed.
    QObject::connect(&headless.toast().model(), &ToastModel::progressChanged,
                     [&progress](double fraction) { progress.append(fraction); });
    const QUrl input = QUrl::fromLocalFile(dir.write(u"in.png"_s, "x"));
    // Only long is passed in. It replaces the default 5 with 7, while size falls back to its
    // default, half.
    headless.runner().perform(action, { input }, { ostrel::actions::FileKind::image }, { { u"long"_s, u"7"_s } });
    ASSERT_TRUE(finished());
    EXPECT_EQ(report->outcome, RunReport::Outcome::succeeded);
    EXPECT_EQ(seen, (ActionOptions { { u"size"_s, u"half"_s }, { u"long"_s, u"7"_s } }));
    ASSERT_EQ(report->outputs.size(), 1);
    EXPECT_EQ(report->outputs.first().toLocalFile(), dir.filePath(u"in-small.png"_s));
    EXPECT_TRUE(progress.contains(0.5));
    // Nothing of the user's is touched: remembered options stay empty, the
    // recent results live in memory.
    EXPECT_TRUE(headless.runner().savedOptions(*action).isEmpty());
    EXPECT_EQ(headless.recents().entries().size(), 1);
}

TEST_F(HeadlessFixture, CancellingLikeTheToastsButtonEndsAsCancelled)
{
    auto action = std::make_shared<ostrel::test::FakeAction>(u"tools.zip"_s, ActionMode::tools, 10);
    // The looping action writes this flag while the test waits on it, so it has to be atomic.
    std::atomic<bool> started { false };
    action->withRun([&started](const ActionInput &, const ActionOptions &, const ActionContext &context) -> ActionResult {
        started = true;
        // The loop has no break or return: it ends only when checkCancelled throws. The short
        // sleep keeps it from spinning at full speed.
        for (;;) {
            context.checkCancelled();
            QThread::msleep(2);
        }
    });
    headless.runner().perform(action, {}, {}, {});
    // Waiting for the start makes sure the cancel reaches an action already running, not one still
    // to begin.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return started.load(); }));
    ASSERT_TRUE(headless.toast().model().onCancel());
    // The first call fetches the toast's cancel handler and the second pair of parentheses runs
    // it, as a press of the button would.
    headless.toast().model().onCancel()();
    ASSERT_TRUE(finished());
    EXPECT_EQ(report->outcome, RunReport::Outcome::cancelled);
}

TEST_F(HeadlessFixture, FailuresCarryTheirMessage)
{
    auto action = std::make_shared<ostrel::test::FakeAction>(u"tools.zip"_s, ActionMode::tools, 10);
    action->withRun([](const ActionInput &, const ActionOptions &, const ActionContext &) -> ActionResult {
        throw ActionError::cannotRead(u"a.zip"_s);
    });
    headless.runner().perform(action, {}, {}, {});
    ASSERT_TRUE(finished());
    EXPECT_EQ(report->outcome, RunReport::Outcome::failed);
    // The text thrown inside the action has to come through unchanged, so it is compared with the
    // description of an identical error built here. A failed run also carries a code.
    EXPECT_EQ(report->message, ActionError::cannotRead(u"a.zip"_s).errorDescription());
    ASSERT_TRUE(report->code);
}
