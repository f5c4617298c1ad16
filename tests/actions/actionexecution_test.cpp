/*
 * Runs fake actions through ActionExecution::start and checks what reaches the completion
 * callback: a result in one test, a cancellation in the other. The callback stores its outcome in
 * a local optional, and the test waits until that holds a value before checking it.
 */
#include "fakeaction.h"

#include "actions/actionerror.h"
#include "actions/actionexecution.h"

#include "support/testsupport.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace ostrel::actions;
using ostrel::test::FakeAction;

TEST(ActionExecution, RunsWithContextAndReportsTheResult)
{
    ostrel::test::TempDir dir;
    auto action = std::make_shared<FakeAction>(QStringLiteral("tools.x"), ActionMode::tools, 1);
    action->withRun([](const ActionInput &input, const ActionOptions &options, const ActionContext &context) {
        context.reportProgress(0.5);
        // The input a.png with suffix "done" and extension "txt" should give a-done.txt, which
        // shows that the input, the options and the planner all reached the run.
        const QUrl out = context.planner.outputURL(input.urls().first(), options.value(QStringLiteral("suffix")),
                                                   QStringLiteral("txt"));
        return ActionResult { { out }, QStringLiteral("note"), {} };
    });
    ActionRunRequest request { action,
                               ActionInput({ dir.url(QStringLiteral("a.png")) }),
                               { { QStringLiteral("suffix"), QStringLiteral("done") } },
                               OutputPlanner(QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.path())) };
    std::optional<ActionResult> result;
    QObject receiver;
    ActionExecution::start(&receiver, request, {}, [&](ostrel::foundation::TaskOutcome<ActionResult> outcome) {
        result = outcome.get();
    });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result->outputs.size(), 1);
    EXPECT_TRUE(result->outputs.first().toLocalFile().endsWith(u"/a-done.txt"));
}

TEST(ActionExecution, CancelledRunEndsAsCancellation)
{
    auto action = std::make_shared<FakeAction>(QStringLiteral("tools.x"), ActionMode::tools, 1);
    // Atomic because the run sets it on another thread while the test polls it.
    std::atomic<bool> started { false };
    action->withRun([&](const ActionInput &, const ActionOptions &, const ActionContext &context) {
        started = true;
        // The loop has no exit of its own, so the run ends only when checkCancelled throws.
        for (;;) {
            context.checkCancelled();
            QThread::msleep(1);
        }
        // Never reached, but it gives the lambda its ActionResult return type.
        return ActionResult {};
    });
    // Empty means not finished yet, while false means finished with some other error.
    std::optional<bool> cancelled;
    QObject receiver;
    auto handle = ActionExecution::start(&receiver,
                                         { action, ActionInput(), {}, OutputPlanner() },
                                         {},
                                         [&](ostrel::foundation::TaskOutcome<ActionResult> outcome) {
                                             cancelled = isCancellation(outcome.error());
                                         });
    // Cancelling before the run has begun would not test that a running action can be stopped.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return started.load(); }));
    handle.cancel();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(*cancelled);
}
