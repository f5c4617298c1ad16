/*
 * Passes every preference read and write straight through to the user defaults given at
 * construction, with no caching, key prefix or conversion of its own, so callers see what those
 * defaults hold at that moment.
 */
#include "userdefaultspreferences.h"

#include "shell/userdefaults.h"

namespace ostrel::runner {

UserDefaultsPreferences::UserDefaultsPreferences(shell::UserDefaults &defaults)
    : m_defaults(defaults)
{
}

bool UserDefaultsPreferences::contains(const QString &key) const
{
    return m_defaults.contains(key);
}

QVariant UserDefaultsPreferences::value(const QString &key) const
{
    return m_defaults.value(key);
}

QStringList UserDefaultsPreferences::childKeys(const QString &group) const
{
    return m_defaults.childKeys(group);
}

void UserDefaultsPreferences::setValue(const QString &key, const QVariant &value)
{
    m_defaults.setValue(key, value);
}

void UserDefaultsPreferences::remove(const QString &key)
{
    m_defaults.remove(key);
}

} // namespace ostrel::runner
