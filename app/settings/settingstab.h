#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::settings {

// The tabs of the settings window, in the order of its tab bar.
enum class SettingsTab { general, wheels, petals, about };

// "general", "wheels", "petals", "about".
QString rawValue(SettingsTab tab);
std::optional<SettingsTab> settingsTabFromRaw(QStringView raw);
// "settings.tab." followed by the raw value.
QString titleKey(SettingsTab tab);
// The tab's symbol name.
QString symbol(SettingsTab tab);
QList<SettingsTab> allSettingsTabs();

} // namespace ostrel::settings
