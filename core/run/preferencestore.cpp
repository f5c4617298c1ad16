/*
 * Keeps a flat sorted map in which a group is just a shared key prefix; childKeys and remove find
 * a group by walking from its first possible key until the prefix stops matching.
 */
#include "preferencestore.h"

namespace ostrel::run {

bool MemoryPreferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

QVariant MemoryPreferences::value(const QString &key) const
{
    return m_values.value(key);
}

QStringList MemoryPreferences::childKeys(const QString &group) const
{
    const QString prefix = group + u'/';
    QStringList keys;
    for (auto it = m_values.lowerBound(prefix); it != m_values.constEnd() && it.key().startsWith(prefix); ++it) {
        const QString rest = it.key().mid(prefix.size());
        // Deeper keys are skipped: for group "a", the key "a/b" yields "b" but "a/b/c" yields
        // nothing.
        if (!rest.contains(u'/')) {
            keys.append(rest);
        }
    }
    return keys;
}

void MemoryPreferences::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
}

void MemoryPreferences::remove(const QString &key)
{
    m_values.remove(key);
    const QString prefix = key + u'/';
    auto it = m_values.lowerBound(prefix);
    while (it != m_values.end() && it.key().startsWith(prefix)) {
        it = m_values.erase(it);
    }
}

} // namespace ostrel::run
