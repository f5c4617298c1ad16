/*
 * Checks that requests from the launch sequence reach the settings and onboarding windows through
 * the object that joins them. Each launch tab must land on its settings tab, the drag monitor
 * handed over must be the very one onboarding holds, and asking for a page must open a visible
 * window.
 */
#include "windowfixture.h"

#include "launch/settingswindowsneighbour.h"
#include "settings/onboardingwindowcontroller.h"
#include "wheel/linkreading.h"
#include "settings/settingsstate.h"
#include "settings/settingswindowcontroller.h"
#include "x11/dragmonitor.h"
#include "x11/fakedragsensor.h"

using namespace ostrel;
using namespace ostrel::settings;

namespace {

class NeighbourTest : public test::WindowFixture { };

// The launch sequence's tabs and pages reach the windows.
TEST_F(NeighbourTest, TheLaunchSequenceOpensTheWindows)
{
    SettingsWindowController settingsWindow(services());
    OnboardingWindowController onboarding(services());
    launch::SettingsWindowsNeighbour neighbour(settingsWindow, onboarding);
    // The two sides name their tabs differently: shortcuts has to open wheels.
    const std::pair<launch::SettingsWindows::Tab, SettingsTab> tabs[] = {
        { launch::SettingsWindows::Tab::shortcuts, SettingsTab::wheels },
        { launch::SettingsWindows::Tab::petals, SettingsTab::petals },
        { launch::SettingsWindows::Tab::about, SettingsTab::about },
        { launch::SettingsWindows::Tab::general, SettingsTab::general },
    };
    for (const auto &[asked, shown] : tabs) {
        neighbour.showSettings(asked);
        EXPECT_EQ(settingsWindow.state().tab(), shown);
    }
    // Declared after the onboarding controller, so it is destroyed first while the controller
    // still knows it.
    x11::DragMonitor monitor(std::make_unique<x11::FakeDragSensor>(), wheelui::linkReading());
    neighbour.setDragMonitor(&monitor);
    EXPECT_EQ(onboarding.monitor(), &monitor);
    neighbour.showOnboarding(1);
    ASSERT_NE(onboarding.window(), nullptr);
    EXPECT_TRUE(onboarding.window()->isVisible());
}

} // namespace
