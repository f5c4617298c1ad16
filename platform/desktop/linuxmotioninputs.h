#pragma once

#include "motioninputs.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace ostrel::desktop {

// The motion inputs of a Linux desktop, all read asynchronously so that a slow
// or missing service never holds up the UI thread; until an answer comes, and
// whenever a service is missing, the calm default stands.
// - Reduce motion: the XDG desktop portal's Settings interface (GNOME's
//   "enable-animations" off, or KDE's animation speed factor 0), followed
//   through its SettingChanged signal.
// - Low-power mode: power-profiles-daemon's active profile is "power-saver",
//   followed through PropertiesChanged.
// - Thermal state: the kernel's thermal zones, read on a worker every
//   `pollInterval`; power-profiles-daemon reporting performance degraded by
//   "high-operating-temperature" counts as at least serious.
// Lives on the main thread.
class LinuxMotionInputs final : public MotionInputs {
    Q_OBJECT
public:
    struct Options {
        QDBusConnection portalBus = QDBusConnection::sessionBus();
        QDBusConnection powerBus = QDBusConnection::systemBus();
        QString thermalRoot = QStringLiteral("/sys/class/thermal");
        std::chrono::milliseconds pollInterval = std::chrono::seconds(10);
    };

    explicit LinuxMotionInputs(QObject *parent = nullptr);
    explicit LinuxMotionInputs(Options options, QObject *parent = nullptr);
    ~LinuxMotionInputs() override;

    MotionInputState current() const override;

    // The portal's answer for one setting as reduce motion: true, false, or
    // nothing when the setting does not speak about animations.
    static std::optional<bool> reduceMotionFromSetting(const QString &group, const QString &key, const QVariant &value);
    // The power daemon's properties as low-power mode and heat.
    static bool lowPowerFromProfile(const QString &activeProfile);
    static ThermalState thermalFromDegraded(const QString &performanceDegraded);

private Q_SLOTS:
    void onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
    void onPowerPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void readPortal();
    void readPower();
    void readPowerFrom(std::size_t index);
    void applyPower(const QVariantMap &properties);
    void pollThermal();
    void recompute();

    Options m_options;
    QTimer m_thermalTimer;
    bool m_thermalPollRunning = false;
    ThermalState m_zoneThermal = ThermalState::nominal;
    ThermalState m_degradedThermal = ThermalState::nominal;
    std::optional<bool> m_gnomeReduce;
    std::optional<bool> m_kdeReduce;
    bool m_lowPower = false;
    MotionInputState m_state;
};

} // namespace ostrel::desktop
