/*
 * Merges answers from the settings portal, the power daemon and the thermal zones into one
 * MotionInputState. The constructor subscribes to a bus's signals before it sends the first read,
 * so that a change between the two is not lost. Read replies and signals run through the same
 * handlers, which keep each source's partial result in a member of its own. recompute then
 * combines these parts and emits changed only when the combined state differs. The zones are read
 * in a task that is given just a path, so that the members are touched only when its outcome comes
 * back.
 */
#include "linuxmotioninputs.h"

#include "portal.h"
#include "thermalzones.h"

#include "foundation/task.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace ostrel::desktop {
namespace {

const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeAnimationsKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeAnimationKey = QStringLiteral("AnimationDurationFactor");

// The service name doubles as the interface name: GetAll is called with it, and PropertiesChanged
// is matched against it.
struct PowerName {
    QString service;
    QString path;
};

// power-profiles-daemon's bus names: the one of Debian 12 and the later one.
const PowerName powerNames[] = {
    { QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles") },
    { QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles") },
};

// The portal's Read answers a variant that some versions wrap once more.
QVariant unwrapped(QVariant value)
{
    // Peels off as many layers as there are: a QDBusVariant around a QDBusVariant around false
    // gives plain false, and a value without a wrapper comes back unchanged.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

LinuxMotionInputs::LinuxMotionInputs(QObject *parent)
    : LinuxMotionInputs(Options {}, parent)
{
}

LinuxMotionInputs::LinuxMotionInputs(Options options, QObject *parent)
    : MotionInputs(parent)
    , m_options(std::move(options))
{
    // QtDBus finds a slot's parameter types by name: without this the
    // SettingChanged connection fails until something else registers it.
    qRegisterMetaType<QDBusVariant>();
    if (m_options.portalBus.isConnected()) {
        m_options.portalBus.connect(portalService(),
                                    portalObjectPath(),
                                    portalInterface,
                                    QStringLiteral("SettingChanged"),
                                    this,
                                    SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
        readPortal();
    }
    if (m_options.powerBus.isConnected()) {
        // Which name is in use is not known yet, so both are subscribed to, whichever one answers
        // the read below.
        for (const PowerName &name : powerNames) {
            m_options.powerBus.connect(name.service,
                                       name.path,
                                       propertiesInterface,
                                       QStringLiteral("PropertiesChanged"),
                                       this,
                                       SLOT(onPowerPropertiesChanged(QString, QVariantMap, QStringList)));
        }
        readPower();
    }
    m_thermalTimer.setInterval(m_options.pollInterval);
    connect(&m_thermalTimer, &QTimer::timeout, this, &LinuxMotionInputs::pollThermal);
    // Started before the first poll: a poll that finds no zones stops the timer, and a later start
    // would undo that.
    m_thermalTimer.start();
    pollThermal();
}

LinuxMotionInputs::~LinuxMotionInputs() = default;

MotionInputState LinuxMotionInputs::current() const
{
    return m_state;
}

std::optional<bool>
LinuxMotionInputs::reduceMotionFromSetting(const QString &group, const QString &key, const QVariant &value)
{
    const QVariant plain = unwrapped(value);
    if (group == gnomeInterfaceGroup && key == gnomeAnimationsKey) {
        // The type must be bool exactly, because toBool would also turn texts and numbers into an
        // answer. The result is inverted: animations enabled (true) means reduce motion is false.
        if (plain.metaType() != QMetaType::fromType<bool>()) {
            return std::nullopt;
        }
        return !plain.toBool();
    }
    if (group == kdeGroup && key == kdeAnimationKey) {
        bool ok = false;
        // Numbers and numeric texts both convert: 0 or "0" gives true, 0.5 gives false since
        // shortened animations still move, and a text that is no number gives nothing.
        const double factor = plain.toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
        return factor == 0.0;
    }
    return std::nullopt;
}

bool LinuxMotionInputs::lowPowerFromProfile(const QString &activeProfile)
{
    return activeProfile == u"power-saver";
}

ThermalState LinuxMotionInputs::thermalFromDegraded(const QString &performanceDegraded)
{
    // A substring test, so the reason is also found inside a longer text; an empty text or another
    // reason gives nominal.
    return performanceDegraded.contains(u"high-operating-temperature") ? ThermalState::serious : ThermalState::nominal;
}

void LinuxMotionInputs::readPortal()
{
    const std::pair<QString, QString> settings[] = { { gnomeInterfaceGroup, gnomeAnimationsKey },
                                                     { kdeGroup, kdeAnimationKey } };
    for (const auto &[group, key] : settings) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(portalService(), portalObjectPath(), portalInterface, QStringLiteral("Read"));
        call << group << key;
        auto *watcher = new QDBusPendingCallWatcher(m_options.portalBus.asyncCall(call), this);
        // The lambda keeps copies of group and key, since the local array is gone when the reply
        // arrives. The two replies may come in either order, as each one fills its own member.
        connect(watcher,
                &QDBusPendingCallWatcher::finished,
                this,
                [this, group = group, key = key](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    // An error, such as a missing portal or an unknown setting, leaves the member
                    // empty, which recompute counts as no wish to reduce motion.
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                        return;
                    }
                    // Wrapped to fit the slot's parameter; the extra layer is taken off again in
                    // unwrapped.
                    onPortalSettingChanged(group, key, QDBusVariant(reply.arguments().constFirst()));
                });
    }
}

void LinuxMotionInputs::onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    const std::optional<bool> reduce = reduceMotionFromSetting(group, key, value.variant());
    if (group == gnomeInterfaceGroup && key == gnomeAnimationsKey) {
        // A value that cannot be read replaces an earlier answer with nothing, so an old true does
        // not linger.
        m_gnomeReduce = reduce;
    } else if (group == kdeGroup && key == kdeAnimationKey) {
        m_kdeReduce = reduce;
    } else {
        return;
    }
    recompute();
}

void LinuxMotionInputs::readPower()
{
    readPowerFrom(0);
}

void LinuxMotionInputs::readPowerFrom(std::size_t index)
{
    // Ends the chain of attempts: with two names, an error at index 0 leads to 1, an error there
    // leads to 2, and the power members keep their values.
    if (index >= std::size(powerNames)) {
        return;
    }
    const PowerName &name = powerNames[index];
    QDBusMessage call = QDBusMessage::createMethodCall(name.service, name.path, propertiesInterface, QStringLiteral("GetAll"));
    call << name.service;
    auto *watcher = new QDBusPendingCallWatcher(m_options.powerBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, index](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        // The second name is asked only after the first has failed, so one daemon's answer is not
        // overwritten by the other's.
        if (reply.isError()) {
            readPowerFrom(index + 1);
            return;
        }
        applyPower(reply.value());
    });
}

void LinuxMotionInputs::onPowerPropertiesChanged(const QString &interface,
                                                 const QVariantMap &changed,
                                                 const QStringList &)
{
    for (const PowerName &name : powerNames) {
        // The signal also carries changes of other interfaces on the same object, which are passed
        // over here.
        if (interface == name.service) {
            applyPower(changed);
            return;
        }
    }
}

void LinuxMotionInputs::applyPower(const QVariantMap &properties)
{
    // GetAll brings the full set, but PropertiesChanged just what changed. A property that is
    // absent therefore keeps its last result instead of falling back to the default.
    if (const auto profile = properties.constFind(QStringLiteral("ActiveProfile")); profile != properties.constEnd()) {
        m_lowPower = lowPowerFromProfile(unwrapped(*profile).toString());
    }
    if (const auto degraded = properties.constFind(QStringLiteral("PerformanceDegraded"));
        degraded != properties.constEnd()) {
        m_degradedThermal = thermalFromDegraded(unwrapped(*degraded).toString());
    }
    recompute();
}

void LinuxMotionInputs::pollThermal()
{
    // A read that takes longer than the interval makes the timer's next ticks pass without effect,
    // so reads do not pile up.
    if (m_thermalPollRunning) {
        return;
    }
    m_thermalPollRunning = true;
    // Copied so that the worker does not reach into this object.
    const QString root = m_options.thermalRoot;
    foundation::runTask<std::optional<ThermalState>>(
        this,
        [root](const foundation::TaskControl &) { return readThermalZones(root); },
        {},
        [this](foundation::TaskOutcome<std::optional<ThermalState>> outcome) {
            // Cleared before the outcome is looked at, so that a failed read does not leave the
            // guard set.
            m_thermalPollRunning = false;
            if (!outcome.hasValue() || !outcome.value()) {
                // No thermal zone now means none later: stop asking.
                m_thermalTimer.stop();
                m_zoneThermal = ThermalState::nominal;
            } else {
                m_zoneThermal = *outcome.value();
            }
            recompute();
        });
}

void LinuxMotionInputs::recompute()
{
    MotionInputState next;
    // One desktop asking for less motion is enough: GNOME unanswered and KDE true gives true, and
    // both unanswered gives false.
    next.reduceMotion = m_gnomeReduce.value_or(false) || m_kdeReduce.value_or(false);
    // The hotter source wins, which relies on ThermalState's values rising with severity: zones at
    // nominal and a daemon at serious give serious.
    next.thermal = std::max(m_zoneThermal, m_degradedThermal);
    next.lowPowerMode = m_lowPower;
    if (next == m_state) {
        return;
    }
    // Stored before the signal, so that a slot calling current() already sees the new state.
    m_state = next;
    Q_EMIT changed();
}

} // namespace ostrel::desktop
