/*
 * Passes the launch sequence's window requests on to the settings and onboarding controllers. It
 * stores references and no state of its own, so each request takes effect in the controller at
 * once.
 */
#include "settingswindowsneighbour.h"

#include "settings/onboardingwindowcontroller.h"
#include "settings/settingswindowcontroller.h"

namespace ostrel::launch {

SettingsWindowsNeighbour::SettingsWindowsNeighbour(settings::SettingsWindowController &settings,
                                                   settings::OnboardingWindowController &onboarding)
    : m_settings(settings)
    , m_onboarding(onboarding)
{
}

void SettingsWindowsNeighbour::showSettings(Tab tab)
{
    // With no default case, the compiler can point out a Tab value that is added later and left
    // unhandled here.
    switch (tab) {
    case Tab::general:
        m_settings.show(settings::SettingsTab::general);
        break;
    // The names differ across the border: shortcuts opens the tab that the settings window calls
    // wheels.
    case Tab::shortcuts:
        m_settings.show(settings::SettingsTab::wheels);
        break;
    case Tab::petals:
        m_settings.show(settings::SettingsTab::petals);
        break;
    case Tab::about:
        m_settings.show(settings::SettingsTab::about);
        break;
    }
}

void SettingsWindowsNeighbour::showOnboarding(int page)
{
    m_onboarding.show(page);
}

void SettingsWindowsNeighbour::setDragMonitor(x11::DragMonitor *monitor)
{
    m_onboarding.setMonitor(monitor);
}

} // namespace ostrel::launch
