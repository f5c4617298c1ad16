/*
 * Tests how Linux motion inputs turn desktop settings, power profile and temperatures into one
 * MotionInputState. The static translations are checked on plain values first, then live objects
 * are run against missing services, a temporary thermal folder and fake D-Bus services. Those
 * fakes sit on their own bus connection but live in the test's thread, so they can answer only
 * while the event loop runs; that is why the live tests wait on conditions instead of reading
 * results at once. Their Q_OBJECT classes are defined in this source file, which is why the moc
 * output is included at its end.
 */
#include "support/testsupport.h"

#include "desktop/linuxmotioninputs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>

#include <gtest/gtest.h>

using namespace ostrel;
using desktop::LinuxMotionInputs;
using desktop::MotionInputState;
using desktop::ThermalState;

TEST(LinuxMotionInputs, ReadsTheDesktopsWords)
{
    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
    // The result is the inverse of the setting: animations off means motion is to be reduced.
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(gnome, QStringLiteral("enable-animations"), false), true);
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(gnome, QStringLiteral("enable-animations"), true), false);
    // Wrapped once more, as some portals answer.
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(
                  gnome, QStringLiteral("enable-animations"), QVariant::fromValue(QDBusVariant(false))),
              true);
    // A value of the wrong type gives no answer at all, which differs from false: the caller can
    // tell an unusable setting from a clear "do not reduce".
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(gnome, QStringLiteral("enable-animations"), QStringLiteral("no")),
              std::nullopt);
    // KDE stores a speed factor, not a switch. Only zero counts as no animation, as a number or as
    // text; 0.5 is merely faster and still animates.
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(kde, QStringLiteral("AnimationDurationFactor"), 0.0), true);
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(kde, QStringLiteral("AnimationDurationFactor"), QStringLiteral("0")),
              true);
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(kde, QStringLiteral("AnimationDurationFactor"), 0.5), false);
    // A key that has nothing to do with motion gives no answer either, even in a known group.
    EXPECT_EQ(LinuxMotionInputs::reduceMotionFromSetting(gnome, QStringLiteral("font-name"), QStringLiteral("x")),
              std::nullopt);

    EXPECT_TRUE(LinuxMotionInputs::lowPowerFromProfile(QStringLiteral("power-saver")));
    EXPECT_FALSE(LinuxMotionInputs::lowPowerFromProfile(QStringLiteral("balanced")));
    EXPECT_EQ(LinuxMotionInputs::thermalFromDegraded(QStringLiteral("high-operating-temperature")), ThermalState::serious);
    // Being degraded is not enough to count as hot: only the temperature reason maps to serious,
    // while a laptop on a lap stays nominal.
    EXPECT_EQ(LinuxMotionInputs::thermalFromDegraded(QStringLiteral("lap-detected")), ThermalState::nominal);
    EXPECT_EQ(LinuxMotionInputs::thermalFromDegraded(QString()), ThermalState::nominal);
}

TEST(LinuxMotionInputs, MissingServicesAndZonesReadCalm)
{
    test::TempDir dir;
    LinuxMotionInputs::Options options;
    // No connection was ever opened under this name, so Qt hands back a disconnected one. Both
    // buses then fail at once, without touching the real session or system bus.
    options.portalBus = QDBusConnection(QStringLiteral("ostrel-no-bus"));
    options.powerBus = QDBusConnection(QStringLiteral("ostrel-no-bus"));
    options.thermalRoot = dir.filePath(QStringLiteral("none"));
    LinuxMotionInputs inputs(options);
    EXPECT_EQ(inputs.current(), MotionInputState {});
}

TEST(LinuxMotionInputs, FollowsTheThermalZones)
{
    test::TempDir dir;
    // The folder mimics the kernel's thermal tree, where temperatures are in thousandths of a
    // degree: 40000 is 40 °C, well below the passive trip at 80000.
    dir.write(QStringLiteral("thermal_zone0/temp"), "40000\n");
    dir.write(QStringLiteral("thermal_zone0/trip_point_0_type"), "passive\n");
    dir.write(QStringLiteral("thermal_zone0/trip_point_0_temp"), "80000\n");
    LinuxMotionInputs::Options options;
    options.portalBus = QDBusConnection(QStringLiteral("ostrel-no-bus"));
    options.powerBus = QDBusConnection(QStringLiteral("ostrel-no-bus"));
    options.thermalRoot = dir.path();
    // Short, so that the rewritten temperature files are noticed quickly.
    options.pollInterval = std::chrono::milliseconds(20);
    LinuxMotionInputs inputs(options);
    int changes = 0;
    QObject::connect(&inputs, &desktop::MotionInputs::changed, &inputs, [&] { ++changes; });

    // 81000 passes the 80000 trip, and a passive trip reads as serious. The count of exactly 1
    // means a poll that finds the same state must stay silent.
    dir.write(QStringLiteral("thermal_zone0/temp"), "81000\n");
    ASSERT_TRUE(test::waitUntil([&] { return inputs.current().thermal == ThermalState::serious; }));
    EXPECT_EQ(changes, 1);
    dir.write(QStringLiteral("thermal_zone0/temp"), "50000\n");
    ASSERT_TRUE(test::waitUntil([&] { return inputs.current().thermal == ThermalState::nominal; }));
    EXPECT_EQ(changes, 2);
}

namespace {

// The desktop portal's Settings interface, as the test sets it.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool animations = true;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == u"org.gnome.desktop.interface" && key == u"enable-animations") {
            // Wrapped twice, as version 1 of the interface answers.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
        }
        // Other keys get an ordinary reply with a string in a single wrapping, not a D-Bus error.
        return QDBusVariant(QString());
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

// power-profiles-daemon's properties.
class FakePowerProfiles final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile MEMBER activeProfile)
    Q_PROPERTY(QString PerformanceDegraded MEMBER performanceDegraded)
public:
    QString activeProfile = QStringLiteral("balanced");
    QString performanceDegraded;

    // Sends the standard PropertiesChanged signal: interface name, changed values, and an empty
    // list of invalidated names. It leaves the members as they are, so the map is the only place
    // the new values appear. The path has to be the one the object is registered under.
    void announce(const QDBusConnection &bus, const QVariantMap &changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/net/hadess/PowerProfiles"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("net.hadess.PowerProfiles") << changed << QStringList();
        bus.send(signal);
    }
};

} // namespace

// Runs against fake services on the session bus (scripts/test starts a
// private one); skipped where there is none, or where the real services own
// the names.
TEST(LinuxMotionInputs, FollowsThePortalAndThePowerDaemon)
{
    // A named connection makes the fakes a separate peer from sessionBus(), which the inputs use,
    // so calls and signals really travel over the bus.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("ostrel-fakes"));
    if (!service.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    FakePortal portal;
    FakePowerProfiles power;
    // Registration fails when another process owns the name. If only the second one fails, the
    // first name is given up once the connection closes, which happens when the local handle goes
    // out of scope too.
    if (!service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
        || !service.registerService(QStringLiteral("net.hadess.PowerProfiles"))) {
        QDBusConnection::disconnectFromBus(QStringLiteral("ostrel-fakes"));
        GTEST_SKIP() << "the real services own the names";
    }
    // Set before the objects are exported, so the very first reads already find reduced motion and
    // low power.
    portal.animations = false;
    power.activeProfile = QStringLiteral("power-saver");
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                       &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/net/hadess/PowerProfiles"),
                                       &power,
                                       QDBusConnection::ExportAllProperties));

    test::TempDir dir;
    LinuxMotionInputs::Options options;
    options.portalBus = QDBusConnection::sessionBus();
    options.powerBus = QDBusConnection::sessionBus();
    // A folder that does not exist keeps the host's own temperatures out of the result.
    options.thermalRoot = dir.filePath(QStringLiteral("none"));
    LinuxMotionInputs inputs(options);
    // The constructor must not block for replies: the fakes run on this same thread and could not
    // answer a blocking call. The state therefore starts calm and fills in during the wait below.
    EXPECT_EQ(inputs.current(), MotionInputState {}) << "nothing is waited for";
    ASSERT_TRUE(test::waitUntil([&] { return inputs.current().reduceMotion && inputs.current().lowPowerMode; }));

    // The portal's animations member stays false, so a fresh Read would still ask for reduced
    // motion. The change can come only from the value carried by the signal, which is wrapped once
    // here and twice in Read.
    Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"),
                                 QStringLiteral("enable-animations"),
                                 QDBusVariant(true));
    ASSERT_TRUE(test::waitUntil([&] { return !inputs.current().reduceMotion; }));

    power.announce(service,
                   { { QStringLiteral("ActiveProfile"), QStringLiteral("balanced") },
                     { QStringLiteral("PerformanceDegraded"), QStringLiteral("high-operating-temperature") } });
    ASSERT_TRUE(test::waitUntil([&] { return !inputs.current().lowPowerMode; }));
    // No second wait is needed, because both properties arrive in one signal. With no thermal
    // zones to read, serious can only stem from the daemon's reason.
    EXPECT_EQ(inputs.current().thermal, ThermalState::serious);

    service.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    service.unregisterService(QStringLiteral("net.hadess.PowerProfiles"));
    QDBusConnection::disconnectFromBus(QStringLiteral("ostrel-fakes"));
}

#include "linuxmotioninputs_test.moc"
