/*
 * Tests how much motion the app shows, from the static rule up to the live policy, and how
 * temperatures become a thermal state. MotionPolicy combines the inputs with the thermal switch in
 * the settings, reevaluates when either changes and announces the outcome through levelChanged.
 * Thermal zones are read from a temporary folder laid out like the kernel's, where the worst trip
 * point reached in any zone decides.
 */
#include "settingsfixture.h"

#include "desktop/fakemotioninputs.h"
#include "desktop/thermalzones.h"
#include "shell/motionpolicy.h"

#include <QSignalSpy>

using namespace ostrel;
using desktop::MotionInputState;
using desktop::ThermalState;
using Level = shell::MotionPolicy::Level;

// Rules apply from strictest to mildest. Reduced motion gives minimal whatever the rest says. With
// thermal awareness on, serious or critical heat also gives minimal and fair gives reduced. Low
// power alone gives reduced, and otherwise motion is full. With awareness off, heat is ignored:
// serious without low power stays full, and with low power it is only reduced.
TEST(MotionPolicy, LevelRule)
{
    const struct {
        bool reduceMotion;
        ThermalState thermal;
        bool lowPower;
        bool thermalAware;
        Level level;
    } cases[] = {
        { true, ThermalState::critical, true, true, Level::minimal },
        { true, ThermalState::nominal, false, false, Level::minimal },
        { false, ThermalState::serious, false, false, Level::full },
        { false, ThermalState::serious, true, false, Level::reduced },
        { false, ThermalState::fair, false, true, Level::reduced },
        { false, ThermalState::fair, true, true, Level::reduced },
        { false, ThermalState::serious, false, true, Level::minimal },
        { false, ThermalState::critical, false, true, Level::minimal },
        { false, ThermalState::nominal, true, true, Level::reduced },
        { false, ThermalState::nominal, false, true, Level::full },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shell::MotionPolicy::levelFor({ c.reduceMotion, c.thermal, c.lowPower }, c.thermalAware), c.level)
            << c.reduceMotion << ' ' << static_cast<int>(c.thermal) << ' ' << c.lowPower << ' ' << c.thermalAware;
    }
    // Levels are ordered by amount of motion, so code can compare them with less-than.
    EXPECT_LT(Level::minimal, Level::reduced);
    EXPECT_LT(Level::reduced, Level::full);
    EXPECT_EQ(shell::MotionPolicy::levelFromRaw(1), Level::reduced);
    // Raw values on either side of the range are refused, not clamped to the nearest level.
    EXPECT_EQ(shell::MotionPolicy::levelFromRaw(3), std::nullopt);
    EXPECT_EQ(shell::MotionPolicy::levelFromRaw(-1), std::nullopt);
}

using MotionPolicyTest = test::SettingsFixture;

TEST_F(MotionPolicyTest, FollowsInputsAndTheThermalSwitchAtOnce)
{
    auto settings = makeSettings();
    desktop::FakeMotionInputs inputs;
    shell::MotionPolicy policy(*settings, inputs);
    // Calm inputs give full motion at construction. The spy is attached afterwards, so it counts
    // later evaluations only.
    EXPECT_EQ(policy.level(), Level::full);
    QSignalSpy spy(&policy, &shell::MotionPolicy::levelChanged);

    inputs.set({ false, ThermalState::serious, false });
    // Minimal here shows that thermal awareness is on by default; switching it off below lifts the
    // level although the heat stays.
    EXPECT_EQ(policy.level(), Level::minimal);
    settings->setThermalAware(false);
    EXPECT_EQ(policy.level(), Level::full);
    inputs.set({ false, ThermalState::serious, true });
    EXPECT_EQ(policy.level(), Level::reduced);
    settings->setThermalAware(true);
    EXPECT_EQ(policy.level(), Level::minimal);
    inputs.set({ true, ThermalState::nominal, false });
    EXPECT_EQ(policy.level(), Level::minimal);
    // Three input changes and two flips of the switch make five signals. The last change goes from
    // minimal to minimal and is counted as well.
    EXPECT_EQ(spy.count(), 5);

    // Every evaluation is announced, also one that changes nothing.
    policy.evaluate();
    EXPECT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.last().at(0).value<Level>(), Level::minimal);
}

TEST(ThermalZones, WarmestZoneAndHighestTripReached)
{
    test::TempDir dir;
    // Writes one zone: its temperature and numbered pairs of trip type and trip temperature, in
    // thousandths of a degree. Calling it again with the same name overwrites the files, but trips
    // beyond a shorter new list would stay, so repeated calls here keep the number of trips.
    const auto zone = [&](const QString &name, int temperature, std::initializer_list<std::pair<const char *, int>> trips) {
        dir.write(name + QStringLiteral("/temp"), QByteArray::number(temperature) + '\n');
        int i = 0;
        for (const auto &[type, at] : trips) {
            dir.write(name + QStringLiteral("/trip_point_%1_type").arg(i), QByteArray(type) + '\n');
            dir.write(name + QStringLiteral("/trip_point_%1_temp").arg(i), QByteArray::number(at) + '\n');
            ++i;
        }
    };
    EXPECT_EQ(desktop::readThermalZones(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    // An existing folder without zones gives no reading, just like a missing one. That differs
    // from nominal, which needs at least one zone.
    EXPECT_EQ(desktop::readThermalZones(dir.path()), std::nullopt);

    zone(QStringLiteral("thermal_zone0"), 40000, { { "active", 45000 }, { "passive", 80000 }, { "critical", 100000 } });
    EXPECT_EQ(desktop::readThermalZones(dir.path()), ThermalState::nominal);
    // 50000 passes the active trip at 45000 but not the passive one at 80000, and an active trip
    // means fair.
    zone(QStringLiteral("thermal_zone0"), 50000, { { "active", 45000 }, { "passive", 80000 }, { "critical", 100000 } });
    EXPECT_EQ(desktop::readThermalZones(dir.path()), ThermalState::fair);
    // An unset trip point (0) is never reached.
    zone(QStringLiteral("thermal_zone1"), 30000, { { "active", 0 }, { "hot", -273200 } });
    EXPECT_EQ(desktop::readThermalZones(dir.path()), ThermalState::fair);
    // 85000 passes the hot trip at 84000, which counts as serious and outranks the fair state of
    // zone 0.
    zone(QStringLiteral("thermal_zone1"), 85000, { { "active", 0 }, { "hot", 84000 } });
    EXPECT_EQ(desktop::readThermalZones(dir.path()), ThermalState::serious);
    // The third zone is past its critical trip, so it decides although the other two are milder.
    zone(QStringLiteral("thermal_zone2"), 105000, { { "critical", 100000 } });
    EXPECT_EQ(desktop::readThermalZones(dir.path()), ThermalState::critical);
    // A zone without a readable temperature counts as nominal.
    test::TempDir other;
    other.write(QStringLiteral("thermal_zone0/temp"), "n/a\n");
    other.write(QStringLiteral("thermal_zone0/trip_point_0_type"), "critical\n");
    other.write(QStringLiteral("thermal_zone0/trip_point_0_temp"), "1\n");
    // The zone exists, so the answer is nominal and not the empty result of a folder without
    // zones.
    EXPECT_EQ(desktop::readThermalZones(other.path()), ThermalState::nominal);
}
