#pragma once

#include "neighbours.h"

namespace ostrel::settings {
class OnboardingWindowController;
class SettingsWindowController;
} // namespace ostrel::settings

namespace ostrel::launch {

// The settings and onboarding windows as the launch sequence reaches them.
// The controllers must outlive it.
class SettingsWindowsNeighbour final : public SettingsWindows {
public:
    SettingsWindowsNeighbour(settings::SettingsWindowController &settings, settings::OnboardingWindowController &onboarding);

    void showSettings(Tab tab) override;
    void showOnboarding(int page) override;
    void setDragMonitor(x11::DragMonitor *monitor) override;

private:
    settings::SettingsWindowController &m_settings;
    settings::OnboardingWindowController &m_onboarding;
};

} // namespace ostrel::launch
