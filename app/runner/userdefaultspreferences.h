#pragma once

#include "run/preferencestore.h"

namespace ostrel::shell {
class UserDefaults;
}

namespace ostrel::runner {

// The runner's remembered options and recent results in the user defaults.
class UserDefaultsPreferences final : public run::PreferenceStore {
public:
    // `defaults` must outlive this object.
    explicit UserDefaultsPreferences(shell::UserDefaults &defaults);

    bool contains(const QString &key) const override;
    QVariant value(const QString &key) const override;
    QStringList childKeys(const QString &group) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    shell::UserDefaults &m_defaults;
};

} // namespace ostrel::runner
