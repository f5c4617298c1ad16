// A compositing manager starting and stopping under the X server, seen by the
// application's compositor watch, and the wheel following it while open.

#include "support/petalaction.h"
#include "support/testsupport.h"

#include "desktop/compositorwatch.h"
#include "wheel/wheelmodel.h"
#include "wheel/wheelpanel.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ostrel;
using desktop::CompositorWatch;

TEST(CompositorWatch, NamesTheSelectionOfTheDisplaysScreen)
{
    const std::pair<const char *, const char *> cases[] = {
        { ":0", "_NET_WM_CM_S0" },
        { ":1.2", "_NET_WM_CM_S2" },
        { "host:0.1", "_NET_WM_CM_S1" },
        { "", "_NET_WM_CM_S0" },
        { "localhost:10.0", "_NET_WM_CM_S0" },
        { "[::1]:3.1", "_NET_WM_CM_S1" },
        { ":5.x", "_NET_WM_CM_S0" },
    };
    for (const auto &[display, selection] : cases) {
        EXPECT_EQ(CompositorWatch::selectionName(display), QByteArray(selection)) << display;
    }
}

// xcompmgr (scripts/packages.txt) starts and stops while a wheel is open
// without one: the watch sees both at once, and the wheel turns translucent
// and whole, then cut and opaque again.
TEST(CompositorWatch, SeesACompositorStartAndStopAndTheWheelFollows)
{
    CompositorWatch &watch = CompositorWatch::shared();
    if (watch.running()) {
        GTEST_SKIP() << "a compositing manager already runs on this display";
    }
    const QString program = QStandardPaths::findExecutable(u"xcompmgr"_qs);
    ASSERT_FALSE(program.isEmpty()) << "xcompmgr is not installed";

    wheelui::WheelModel model;
    wheelui::WheelPanel panel(model, {});
    model.setPetals(test::petalActions(6), actions::ActionMode::convert);
    model.setPhase({ wheelui::WheelModel::Phase::open });
    model.setBloomed(true);
    panel.place(QPoint(400, 300), model.geometry());
    panel.show();
    EXPECT_FALSE(panel.translucent());
    EXPECT_FALSE(panel.mask().isEmpty());

    QProcess compositor;
    compositor.start(program, {});
    ASSERT_TRUE(compositor.waitForStarted());
    EXPECT_TRUE(test::waitUntil([&] { return watch.running(); }));
    EXPECT_TRUE(panel.translucent());
    EXPECT_TRUE(panel.mask().isEmpty());

    compositor.terminate();
    ASSERT_TRUE(compositor.waitForFinished());
    EXPECT_TRUE(test::waitUntil([&] { return !watch.running(); }));
    EXPECT_FALSE(panel.translucent());
    EXPECT_FALSE(panel.mask().isEmpty());
}
