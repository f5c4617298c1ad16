/*
 * Translates tabs to their raw names, title keys and symbols, and raw names back to tabs. The raw
 * name is the base: titleKey() appends it to a prefix, and settingsTabFromRaw() searches for it
 * through allSettingsTabs().
 */
#include "settingstab.h"

namespace ostrel::settings {

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::wheels:
        return QStringLiteral("wheels");
    case SettingsTab::petals:
        return QStringLiteral("petals");
    case SettingsTab::about:
        return QStringLiteral("about");
    }
    return {};
}

std::optional<SettingsTab> settingsTabFromRaw(QStringView raw)
{
    for (const SettingsTab tab : allSettingsTabs()) {
        // Comparing with rawValue() keeps both directions in step. The match is exact, so
        // "General" finds nothing.
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

QString titleKey(SettingsTab tab)
{
    return QStringLiteral("settings.tab.") + rawValue(tab);
}

QString symbol(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gearshape");
    case SettingsTab::wheels:
        return QStringLiteral("keyboard");
    case SettingsTab::petals:
        return QStringLiteral("circle.grid.cross");
    case SettingsTab::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

QList<SettingsTab> allSettingsTabs()
{
    // A tab missing here would be neither shown in the tab bar nor found by its raw name.
    return { SettingsTab::general, SettingsTab::wheels, SettingsTab::petals, SettingsTab::about };
}

} // namespace ostrel::settings
