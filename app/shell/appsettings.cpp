/*
 * Keeps the preferences in memory, with each assignment going to the field, then to UserDefaults,
 * then out as a signal, and for some fields on to an effect. Loading fills the fields directly and
 * skips that path. Launch at login stands apart: its truth lies in the system's login item, so it
 * is changed on a one-thread queue and read back afterwards. The remaining methods derive answers
 * from the fields, such as the output planner and the display order of petals, which movePetal
 * builds on to store a new order.
 */
#include "appsettings.h"

#include "appinfo.h"
#include "settingsclients.h"
#include "userdefaults.h"

#include "actions/actionregistry.h"
#include "desktop/xdgautostart.h"
#include "foundation/task.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>
#include <unistd.h>

namespace ostrel::shell {
namespace {

OrbSettingsTarget &noOrb()
{
    static OrbSettingsTarget nothing;
    return nothing;
}

ClipboardWatchTarget &noClipboardWatch()
{
    static ClipboardWatchTarget nothing;
    return nothing;
}

// Needs the QCoreApplication object to exist, since the path of the program comes from it. The
// shared store takes this default, so its first use must come after the application object is
// made.
std::shared_ptr<desktop::LoginItem> defaultLoginItem()
{
    return std::make_shared<desktop::XdgAutostart>(QCoreApplication::applicationFilePath(), appDisplayName());
}

} // namespace

AppSettings::AppSettings(Services services, QObject *parent)
    : QObject(parent)
    , m_defaults(services.defaults ? *services.defaults : UserDefaults::standard())
    , m_loginItem(services.loginItem ? std::move(services.loginItem) : defaultLoginItem())
    , m_registry(services.registry ? *services.registry : actions::ActionRegistry::shared())
    , m_orb(&noOrb())
    , m_clipboardWatch(&noClipboardWatch())
{
    // A single thread keeps the changes in order: with two, a quick on and off could finish the
    // wrong way round.
    m_loginQueue.setMaxThreadCount(1);
    // Comes last because it reads through m_defaults and asks m_loginItem for its state.
    load();
}

AppSettings::~AppSettings()
{
    // Blocks until the login changes already asked for have run, so none is lost when a store goes
    // away.
    m_loginQueue.waitForDone();
}

AppSettings &AppSettings::shared()
{
    // Never destroyed: parts that outlive the event loop may still read it.
    static AppSettings *instance = new AppSettings();
    return *instance;
}

void AppSettings::setOrbTarget(OrbSettingsTarget *target)
{
    m_orb = target ? target : &noOrb();
}

void AppSettings::setClipboardWatchTarget(ClipboardWatchTarget *target)
{
    m_clipboardWatch = target ? target : &noClipboardWatch();
}

void AppSettings::load()
{
    m_launchAtLogin = false;
    // Assigned directly, here and below: the setters would write each value back and emit its
    // signal.
    m_language = SettingsTable::language.load(m_defaults);
    m_wheelEnabled = SettingsTable::wheelEnabled.load(m_defaults);
    m_soundsEnabled = SettingsTable::soundsEnabled.load(m_defaults);
    m_hapticsEnabled = SettingsTable::hapticsEnabled.load(m_defaults);
    m_onboardingDone = SettingsTable::onboardingDone.load(m_defaults);
    m_outputLocation = SettingsTable::outputLocation.load(m_defaults);
    m_outputFolderPath = SettingsTable::outputFolderPath.load(m_defaults);
    m_disabledPetals = SettingsTable::disabledPetals.load(m_defaults);
    m_thermalAware = SettingsTable::thermalAware.load(m_defaults);
    m_orbEnabled = SettingsTable::orbEnabled.load(m_defaults);
    m_watchClipboardLinks = SettingsTable::watchClipboardLinks.load(m_defaults);
    m_orbHotKey = SettingsTable::orbHotKey.load(m_defaults);
    m_favouritePetals = SettingsTable::favouritePetals.load(m_defaults);
    m_petalOrder = SettingsTable::petalOrder.load(m_defaults);
    m_bindings = SettingsTable::bindings.load(m_defaults);

    // Loading stores nothing and runs no effect, except these two: the first
    // texts must already come in the chosen language, and the switch must
    // show the system's state. The autostart entry is one small file, read
    // here together with the preferences.
    localisation::L10n::setLanguage(m_language);
    m_launchAtLogin = m_loginItem->isEnabled();
}

void AppSettings::setLanguage(Language value)
{
    m_language = value;
    SettingsTable::language.store(m_defaults, value);
    // Before the signal, so that a slot which fetches its texts again already gets them in the new
    // language.
    localisation::L10n::setLanguage(value);
    Q_EMIT languageChanged(value);
}

// The pattern of the plain setters: the field and the stored value are updated before the signal,
// so a slot that reads the getter sees the new value. There is no test for equality, so a directly
// connected slot that assigns the same field again would recurse without end.
void AppSettings::setWheelEnabled(bool value)
{
    m_wheelEnabled = value;
    SettingsTable::wheelEnabled.store(m_defaults, value);
    Q_EMIT wheelEnabledChanged(value);
}

void AppSettings::setSoundsEnabled(bool value)
{
    m_soundsEnabled = value;
    SettingsTable::soundsEnabled.store(m_defaults, value);
    Q_EMIT soundsEnabledChanged(value);
}

void AppSettings::setHapticsEnabled(bool value)
{
    m_hapticsEnabled = value;
    SettingsTable::hapticsEnabled.store(m_defaults, value);
    Q_EMIT hapticsEnabledChanged(value);
}

void AppSettings::setOnboardingDone(bool value)
{
    m_onboardingDone = value;
    SettingsTable::onboardingDone.store(m_defaults, value);
    Q_EMIT onboardingDoneChanged(value);
}

void AppSettings::setOutputLocation(OutputLocation value)
{
    m_outputLocation = value;
    SettingsTable::outputLocation.store(m_defaults, value);
    Q_EMIT outputLocationChanged(value);
}

void AppSettings::setOutputFolderPath(const QString &value)
{
    m_outputFolderPath = value;
    SettingsTable::outputFolderPath.store(m_defaults, value);
    Q_EMIT outputFolderPathChanged(value);
}

void AppSettings::setDisabledPetals(const QSet<QString> &value)
{
    m_disabledPetals = value;
    SettingsTable::disabledPetals.store(m_defaults, value);
    Q_EMIT disabledPetalsChanged(value);
}

void AppSettings::setBindings(const wheel::ModeBindings &value)
{
    m_bindings = value;
    SettingsTable::bindings.store(m_defaults, value);
    Q_EMIT bindingsChanged(value);
}

void AppSettings::setOrbEnabled(bool value)
{
    m_orbEnabled = value;
    SettingsTable::orbEnabled.store(m_defaults, value);
    Q_EMIT orbEnabledChanged(value);
    // Runs after the field is set, because the target receives no value and must find the new one
    // in place.
    applyOrbSettings();
}

void AppSettings::setOrbHotKey(const desktop::HotKeyCombo &value)
{
    m_orbHotKey = value;
    SettingsTable::orbHotKey.store(m_defaults, value);
    Q_EMIT orbHotKeyChanged(value);
    applyOrbSettings();
}

void AppSettings::applyOrbSettings()
{
    m_orb->applySettings();
}

void AppSettings::setWatchClipboardLinks(bool value)
{
    m_watchClipboardLinks = value;
    SettingsTable::watchClipboardLinks.store(m_defaults, value);
    Q_EMIT watchClipboardLinksChanged(value);
    // Called for off as well as on; the call carries no value, so the field has to be up to date
    // by now.
    m_clipboardWatch->watchClipboard();
}

void AppSettings::setThermalAware(bool value)
{
    m_thermalAware = value;
    SettingsTable::thermalAware.store(m_defaults, value);
    // The motion policy re-evaluates on this signal.
    Q_EMIT thermalAwareChanged(value);
}

void AppSettings::setFavouritePetals(const QSet<QString> &value)
{
    m_favouritePetals = value;
    SettingsTable::favouritePetals.store(m_defaults, value);
    Q_EMIT favouritePetalsChanged(value);
}

void AppSettings::setPetalOrder(const QMap<QString, QStringList> &value)
{
    m_petalOrder = value;
    SettingsTable::petalOrder.store(m_defaults, value);
    Q_EMIT petalOrderChanged(value);
}

// Returns before the change is made: launchAtLogin keeps its old value until finish runs, and the
// signal tells when that has happened.
void AppSettings::setLaunchAtLogin(bool on)
{
    struct Outcome {
        std::optional<QString> failure;
        bool enabled = false;
    };
    std::function<Outcome(const foundation::TaskControl &)> work
        = [item = m_loginItem, on](const foundation::TaskControl &) {
              // Captures its own share of the login item and not the store, so the worker thread
              // touches none of the store's fields.
              Outcome outcome;
              outcome.failure = item->setEnabled(on);
              // Read back even after a failure, in the same task, so the result is the state right
              // after this change and before the next queued one.
              outcome.enabled = item->isEnabled();
              return outcome;
          };
    std::function<void(foundation::TaskOutcome<Outcome>)> finish = [this](foundation::TaskOutcome<Outcome> result) {
        bool enabled = false;
        if (result.hasValue()) {
            const Outcome &outcome = result.value();
            if (outcome.failure) {
                std::fprintf(stderr,
                             "[OstrelTools] launch at login change failed: %s\n",
                             outcome.failure->toLocal8Bit().constData());
            }
            enabled = outcome.enabled;
        } else {
            // The task gave no value, so the system is asked directly; the switch must not show a
            // guess.
            enabled = m_loginItem->isEnabled();
        }
        m_launchAtLogin = enabled;
        Q_EMIT launchAtLoginChanged(enabled);
    };
    foundation::runTask<Outcome>(this, std::move(work), {}, std::move(finish), &m_loginQueue);
}

// When the folder fails a check, custom stays empty and the planner has only the fallback. The
// stored choice is left alone, so a folder that comes back, say on a drive mounted again, is used
// by the next run.
actions::OutputPlanner AppSettings::outputPlanner() const
{
    std::optional<QUrl> custom;
    if (m_outputLocation == OutputLocation::folder && !m_outputFolderPath.isEmpty()) {
        const QFileInfo folder(m_outputFolderPath);
        // A path that is no folder (gone, or a file) is no place for results.
        if (folder.isDir() && ::access(QFile::encodeName(m_outputFolderPath).constData(), W_OK) == 0) {
            // A relative path is resolved against the current directory, so the URL is absolute.
            custom = QUrl::fromLocalFile(folder.absoluteFilePath());
        }
    }
    return actions::OutputPlanner(custom, actions::OutputPlanner::standardFallbackFolder());
}

wheel::ModifierBinding AppSettings::binding(actions::ActionMode mode) const
{
    return wheel::effectiveBinding(m_bindings, mode);
}

std::optional<actions::ActionMode> AppSettings::mode(quint64 modifierFlags) const
{
    return wheel::modeForModifiers(m_bindings, modifierFlags);
}

QSet<actions::ActionMode> AppSettings::conflictingModes() const
{
    return wheel::conflictingModes(m_bindings);
}

void AppSettings::resetBindings()
{
    // Goes through the setter, so the defaults are stored and bindingsChanged is emitted as for a
    // choice made by hand.
    setBindings(wheel::defaultBindings());
}

// Sorts by three keys: favourite or not, place in the stored order, place in the input. With input
// a, b, c, d, stored order c, a and favourite d, the result is d, c, a, b: d leads as the
// favourite, c and a follow the stored order, and b has no place in it. Stored ids that are not in
// the input have no effect.
QList<actions::ActionPtr> AppSettings::orderedPetals(const QList<actions::ActionPtr> &actions,
                                                     actions::ActionMode mode) const
{
    const QStringList stored = m_petalOrder.value(mode.rawValue());
    struct Keyed {
        int favourite;
        qsizetype stored;
        qsizetype incoming;
        actions::ActionPtr action;
    };
    QList<Keyed> keyed;
    keyed.reserve(actions.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QString id = actions[i]->id();
        const qsizetype position = stored.indexOf(id);
        keyed.append(Keyed { m_favouritePetals.contains(id) ? 0 : 1,
                             position < 0 ? std::numeric_limits<qsizetype>::max() : position,
                             i,
                             actions[i] });
    }
    // The input position differs for every entry, so no two compare equal and plain std::sort
    // gives the stable result.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return std::tie(a.favourite, a.stored, a.incoming) < std::tie(b.favourite, b.stored, b.incoming);
    });
    QList<actions::ActionPtr> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed &k : keyed) {
        ordered.append(k.action);
    }
    return ordered;
}

void AppSettings::movePetal(const QString &actionId, actions::ActionMode mode, int places)
{
    QStringList ids;
    // Starts from the order as displayed, favourites first, so that places counts the positions
    // the user sees.
    for (const actions::ActionPtr &action : orderedPetals(m_registry.modeActions(mode), mode)) {
        ids.append(action->id());
    }
    const qsizetype from = ids.indexOf(actionId);
    if (from < 0) {
        return;
    }
    // Taken before the removal, when it equals the length of the list afterwards, and so is the
    // index that inserts at the end. In a, b, c, d, moving b by 5 gives 6, clamped to 3, and the
    // result is a, c, d, b. It is at least 0 here, because the id was found, as std::clamp needs.
    const qsizetype last = ids.size() - 1;
    ids.removeAt(from);
    const qsizetype to = std::clamp<qsizetype>(from + places, 0, last);
    ids.insert(to, actionId);
    QMap<QString, QStringList> order = m_petalOrder;
    order.insert(mode.rawValue(), ids);
    // Replaces this mode's entry only. Favourites still sort first on display, so a petal moved
    // past one changes the stored order but is not shown ahead of it.
    setPetalOrder(order);
}

} // namespace ostrel::shell
