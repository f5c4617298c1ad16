#pragma once

#include <QMap>
#include <QStringList>
#include <QVariant>

namespace ostrel::run {

// The store of small persisted state the runner keeps: remembered options and
// recent results. Keys at the top level are plain values; a dictionary is a
// group of keys ("actionOptions/tools.image.resize/size"). The application's
// store is the user defaults; tools and tests keep it in memory. Main thread.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool contains(const QString &key) const = 0;
    virtual QVariant value(const QString &key) const = 0;
    // The keys directly inside a group, without the group's prefix.
    virtual QStringList childKeys(const QString &group) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    // Removes a key, or a whole group.
    virtual void remove(const QString &key) = 0;

protected:
    PreferenceStore() = default;
    PreferenceStore(const PreferenceStore &) = default;
    PreferenceStore &operator=(const PreferenceStore &) = default;
};

// A PreferenceStore that lives as long as the object: nothing reaches the disk.
class MemoryPreferences final : public PreferenceStore {
public:
    bool contains(const QString &key) const override;
    QVariant value(const QString &key) const override;
    QStringList childKeys(const QString &group) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    QMap<QString, QVariant> m_values;
};

} // namespace ostrel::run
