#pragma once

#include "desktop/hotkeycombo.h"
#include "localisation/l10n.h"
#include "wheel/modifierbinding.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <optional>

namespace ostrel::shell {

class UserDefaults;

// Where a run's results go.
enum class OutputLocation { nextToSource, folder };
QString rawValue(OutputLocation location);

// One stored preference: its key, the value it has when the key is missing or
// holds something unreadable, the check that reads it back and the form it is
// written in. Reading never fails: a value that does not pass the check gives
// the fallback.
template <typename T>
struct Setting {
    QString key;
    T (*fallback)();
    // Nothing when the key is missing or its value does not pass the check.
    std::optional<T> (*read)(const UserDefaults &defaults, const QString &key);
    void (*write)(UserDefaults &defaults, const QString &key, const T &value);

    T load(const UserDefaults &defaults) const { return read(defaults, key).value_or(fallback()); }
    void store(UserDefaults &defaults, const T &value) const { write(defaults, key, value); }
};

// Every preference the settings store keeps, in one table. Enumerations are
// stored by name; sets and lists as lists of texts; dictionaries as groups
// (a mode's binding is "bindings/<mode>" holding the mask as a whole number);
// the hot key as its JSON text.
struct SettingsTable {
    SettingsTable() = delete;

    // "system" for anything but "ar" and "en".
    static const Setting<localisation::L10n::Language> language;
    static const Setting<bool> wheelEnabled;  // true
    static const Setting<bool> soundsEnabled; // false
    static const Setting<bool> hapticsEnabled; // true
    static const Setting<bool> onboardingDone; // false
    // nextToSource for anything but "folder".
    static const Setting<OutputLocation> outputLocation;
    static const Setting<QString> outputFolderPath; // ""
    static const Setting<QSet<QString>> disabledPetals;
    // Every mode: its stored mask, else its default; all defaults when any
    // stored mask is not a whole number. A negative mask counts as missing.
    static const Setting<wheel::ModeBindings> bindings;
    static const Setting<bool> orbEnabled; // false
    // Control+Option+Space when missing or not decodable.
    static const Setting<desktop::HotKeyCombo> orbHotKey;
    static const Setting<bool> watchClipboardLinks; // false
    static const Setting<bool> thermalAware;        // true
    static const Setting<QSet<QString>> favouritePetals;
    // Mode name -> action ids; empty when any value is not a list of texts.
    static const Setting<QMap<QString, QStringList>> petalOrder;
};

} // namespace ostrel::shell
