// The runner's state in the real user-defaults file, and the application's
// telemetry seam.

#include "actions/fakeaction.h"

#include "runner/userdefaultspreferences.h"

#include "run/actionrunner.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"

#include "services/apptelemetry.h"
#include "shell/userdefaults.h"
#include "support/testsupport.h"
#include "telemetry/referencecode.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::run;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;
using ostrel::runner::UserDefaultsPreferences;
using ostrel::services::AppTelemetry;
using ostrel::shell::UserDefaults;

namespace {

auto resize()
{
    return std::make_shared<ostrel::test::FakeAction>(u"tools.image.resize"_s, ActionMode::tools, 10);
}

} // namespace

TEST(UserDefaultsPreferences, RememberedOptionsAndRecentResultsOutliveTheProcess)
{
    ostrel::test::TempDir dir;
    const QString file = dir.filePath(u"OstrelTools.conf"_s);
    const auto action = resize();
    // Telemetry gets a file of its own, so the file under test holds just what the runner's side
    // writes.
    UserDefaults telemetryDefaults(dir.filePath(u"other.conf"_s));
    AppTelemetry telemetry(telemetryDefaults);
    {
        // The inner scope plays the part of the first process. Objects die in reverse order, so
        // the runner and the stores are gone before the defaults they write through.
        UserDefaults defaults(file);
        UserDefaultsPreferences preferences(defaults);
        RecentStore recents(preferences);
        ToastController toast({}, DelayScheduler::mainLoop());
        ActionRunner runner({ .toast = &toast,
            .recents = &recents,
            .preferences = &preferences,
            .telemetry = &telemetry,
            .planner = {} });
        // The saved size is custom while the recent entry below has half, so a mix-up between the
        // two stores would show.
        runner.saveOptions({ { u"size"_s, u"custom"_s }, { u"long"_s, u"800"_s } }, *action);
        recents.record(*action,
            { QUrl::fromLocalFile(u"/a/x y.png"_s) },
            { { u"size"_s, u"half"_s } },
            { QUrl::fromLocalFile(u"/a/x y-1.png"_s) });
    } // written out here
    // A new object on the same path shares nothing in memory with the first, so what it returns
    // must have come from the file.
    UserDefaults reopened(file);
    UserDefaultsPreferences preferences(reopened);
    RecentStore recents(preferences);
    ToastController toast({}, DelayScheduler::mainLoop());
    ActionRunner runner({ .toast = &toast, .recents = &recents, .preferences = &preferences, .telemetry = &telemetry });
    EXPECT_EQ(runner.savedOptions(*action), (ActionOptions { { u"size"_s, u"custom"_s }, { u"long"_s, u"800"_s } }));
    ASSERT_EQ(recents.entries().size(), 1);
    // The name contains a space to show that inputs are kept as plain paths and not
    // percent-encoded.
    EXPECT_EQ(recents.entries().first().inputs, QStringList { u"/a/x y.png"_s });
    EXPECT_EQ(recents.entries().first().options.value(u"size"_s), u"half"_s);
    const QString text = QString::fromUtf8(ostrel::test::readAll(file));
    EXPECT_TRUE(text.contains(u"recentResults"));
    EXPECT_TRUE(text.contains(u"actionOptions"));
}

TEST(AppTelemetry, MakesCodesKeepsStepsAndCountsOnlyWhileOn)
{
    ostrel::test::TempDir dir;
    UserDefaults defaults(dir.filePath(u"t.conf"_s));
    AppTelemetry::Config config;
    // Keeps the telemetry's data inside the temporary folder, apart from the user's own.
    config.folder = dir.filePath(u"data"_s);
    AppTelemetry telemetry(defaults, config);
    EXPECT_TRUE(telemetry.enabled());
    telemetry.setEnabled(false);
    EXPECT_FALSE(telemetry.enabled());

    // A code in every case, statistics on or off.
    EXPECT_TRUE(
        ostrel::telemetry::ReferenceCode::isWellFormed(telemetry.reportError(u"Could not save"_s, u"tool:x"_s)));
    telemetry.countToolUse(u"tools.zip"_s);
    defaults.flush();
    // After the flush the switch itself is the only key at the top level, so neither the report
    // nor the use counted while off has left one there.
    EXPECT_EQ(defaults.childKeys(QString()), QStringList { AppTelemetry::enabledKey });

    telemetry.setEnabled(true);
    const QString first = telemetry.reportError(u"e"_s, u"tool:x"_s);
    EXPECT_TRUE(ostrel::telemetry::ReferenceCode::isWellFormed(first));
    // The same error reported again gets a new code. This call also makes the second of the two
    // reports expected at the end.
    EXPECT_NE(first, telemetry.reportError(u"e"_s, u"tool:x"_s));

    // The number is padded to two digits, 00 to 24. Only the latest 20 of the 25 steps are kept,
    // so the list runs from 05 to 24.
    for (int i = 0; i < 25; ++i) {
        telemetry.recordStep(QStringLiteral("12:00:%1 tool:tools.zip").arg(i, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(telemetry.steps().size(), 20);
    EXPECT_EQ(telemetry.steps().last(), u"12:00:24 tool:tools.zip"_s);

    // On: the use is counted and the two reports wait to be sent.
    telemetry.countToolUse(u"tools.zip"_s);
    // The tool was counted twice in this test, but the first time statistics were off, so the
    // total is 1.
    EXPECT_EQ(telemetry.loadStatsState().tools.value(u"tools.zip"_s), 1);
    // Sending may still be under way, so the pending reports are counted only after it has
    // stopped.
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return !telemetry.flushing(); }));
    EXPECT_EQ(telemetry.pendingReports().size(), 2);
}
