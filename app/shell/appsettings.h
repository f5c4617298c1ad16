#pragma once

#include "settingstable.h"

#include "actions/fileaction.h"
#include "actions/outputplanner.h"

#include <QObject>
#include <QThreadPool>

#include <memory>

namespace ostrel::actions {
class ActionRegistry;
}
namespace ostrel::desktop {
class LoginItem;
}

namespace ostrel::shell {

class ClipboardWatchTarget;
class OrbSettingsTarget;
class UserDefaults;

// What the settings store works with; the shared store uses the user's own.
struct AppSettingsServices {
    UserDefaults *defaults = nullptr;              // null: UserDefaults::standard()
    std::shared_ptr<desktop::LoginItem> loginItem; // null: an XDG autostart entry for this program
    actions::ActionRegistry *registry = nullptr;   // null: ActionRegistry::shared()
};

// The application's one settings store. It loads every preference when it is
// made (applying the stored language to the localisation lookup), writes each
// one back the moment it is assigned, and runs what an assignment must do
// beyond storing: the language goes to the lookup, the orb switch and hot key
// re-apply the orb, clipboard watching re-arms the downloads centre's watch,
// the thermal-aware switch makes the motion policy re-evaluate (through its
// change signal). Every assignment, also one that changes nothing, stores the
// value, emits the field's change signal and runs its effect.
//
// It also answers what several parts ask of the preferences: where a run's
// outputs go, the display order of a mode's petals, which wheel the held keys
// open and which modes' keys clash. Main thread only.
class AppSettings final : public QObject {
    Q_OBJECT
public:
    using OutputLocation = shell::OutputLocation;
    using Language = localisation::L10n::Language;

    using Services = AppSettingsServices;

    explicit AppSettings(Services services = {}, QObject *parent = nullptr);
    ~AppSettings() override;

    // The process-wide store, made (and loaded) on first use.
    static AppSettings &shared();

    // The seams to the orb and the downloads centre; null restores "nothing".
    // The targets must outlive the store or be reset first.
    void setOrbTarget(OrbSettingsTarget *target);
    void setClipboardWatchTarget(ClipboardWatchTarget *target);

    Language language() const { return m_language; }
    bool wheelEnabled() const { return m_wheelEnabled; }
    bool soundsEnabled() const { return m_soundsEnabled; }
    bool hapticsEnabled() const { return m_hapticsEnabled; }
    bool onboardingDone() const { return m_onboardingDone; }
    OutputLocation outputLocation() const { return m_outputLocation; }
    QString outputFolderPath() const { return m_outputFolderPath; }
    QSet<QString> disabledPetals() const { return m_disabledPetals; }
    wheel::ModeBindings bindings() const { return m_bindings; }
    // Mirrors the system: whether the application opens at login. Never stored.
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool orbEnabled() const { return m_orbEnabled; }
    desktop::HotKeyCombo orbHotKey() const { return m_orbHotKey; }
    bool watchClipboardLinks() const { return m_watchClipboardLinks; }
    bool thermalAware() const { return m_thermalAware; }
    QSet<QString> favouritePetals() const { return m_favouritePetals; }
    QMap<QString, QStringList> petalOrder() const { return m_petalOrder; }

    void setLanguage(Language value);
    void setWheelEnabled(bool value);
    void setSoundsEnabled(bool value);
    void setHapticsEnabled(bool value);
    void setOnboardingDone(bool value);
    void setOutputLocation(OutputLocation value);
    void setOutputFolderPath(const QString &value);
    void setDisabledPetals(const QSet<QString> &value);
    void setBindings(const wheel::ModeBindings &value);
    void setOrbEnabled(bool value);
    void setOrbHotKey(const desktop::HotKeyCombo &value);
    void setWatchClipboardLinks(bool value);
    void setThermalAware(bool value);
    void setFavouritePetals(const QSet<QString> &value);
    void setPetalOrder(const QMap<QString, QStringList> &value);

    // Registers or unregisters the application to open at login, off the UI
    // thread. When that fails, writes "[OstrelTools] launch at login change
    // failed: " and the reason to the console. Either way `launchAtLogin` then
    // follows what the system now reports (launchAtLoginChanged).
    void setLaunchAtLogin(bool on);

    // The planner for one run, worked out anew each time: the chosen folder
    // when results go to a folder and that folder exists and may be written;
    // the user's Downloads folder (else the temporary folder) as the fallback.
    actions::OutputPlanner outputPlanner() const;
    // The mode's stored binding (0 included), else its default.
    wheel::ModifierBinding binding(actions::ActionMode mode) const;
    // The wheel the held keys open (a mask in ModifierBinding's bits), if any.
    std::optional<actions::ActionMode> mode(quint64 modifierFlags) const;
    // The modes whose keys clash with another mode's.
    QSet<actions::ActionMode> conflictingModes() const;
    // Every mode back to its default keys.
    void resetBindings();

    // `actions` in display order for `mode`: favourites first; within each
    // part, the ids of the stored order in that order, then the rest in the
    // order given (a stable sort).
    QList<actions::ActionPtr> orderedPetals(const QList<actions::ActionPtr> &actions, actions::ActionMode mode) const;
    // Moves a petal `places` positions (negative: towards the start) in its
    // mode's display order, clamped to the ends, and stores the mode's whole
    // order. An id the mode does not hold changes nothing.
    void movePetal(const QString &actionId, actions::ActionMode mode, int places);

Q_SIGNALS:
    void languageChanged(localisation::L10n::Language language);
    void wheelEnabledChanged(bool enabled);
    void soundsEnabledChanged(bool enabled);
    void hapticsEnabledChanged(bool enabled);
    void onboardingDoneChanged(bool done);
    void outputLocationChanged(shell::OutputLocation location);
    void outputFolderPathChanged(const QString &path);
    void disabledPetalsChanged(const QSet<QString> &ids);
    void bindingsChanged(const wheel::ModeBindings &bindings);
    void launchAtLoginChanged(bool enabled);
    void orbEnabledChanged(bool enabled);
    void orbHotKeyChanged(const desktop::HotKeyCombo &combo);
    void watchClipboardLinksChanged(bool enabled);
    void thermalAwareChanged(bool enabled);
    void favouritePetalsChanged(const QSet<QString> &ids);
    void petalOrderChanged(const QMap<QString, QStringList> &order);

private:
    void load();
    void applyOrbSettings();

    UserDefaults &m_defaults;
    std::shared_ptr<desktop::LoginItem> m_loginItem;
    actions::ActionRegistry &m_registry;
    OrbSettingsTarget *m_orb;
    ClipboardWatchTarget *m_clipboardWatch;
    // Login-item changes run here, one after another, in the order asked.
    QThreadPool m_loginQueue;

    Language m_language = Language::system;
    bool m_wheelEnabled = true;
    bool m_soundsEnabled = false;
    bool m_hapticsEnabled = true;
    bool m_onboardingDone = false;
    OutputLocation m_outputLocation = OutputLocation::nextToSource;
    QString m_outputFolderPath;
    QSet<QString> m_disabledPetals;
    wheel::ModeBindings m_bindings;
    bool m_launchAtLogin = false;
    bool m_orbEnabled = false;
    desktop::HotKeyCombo m_orbHotKey;
    bool m_watchClipboardLinks = false;
    bool m_thermalAware = true;
    QSet<QString> m_favouritePetals;
    QMap<QString, QStringList> m_petalOrder;
};

} // namespace ostrel::shell
