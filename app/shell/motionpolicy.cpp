/*
 * Keeps one animation level, worked out by levelFor() from the desktop's inputs and the
 * thermal-aware setting. A change in either runs evaluate(), which stores the level and then
 * announces it.
 */
#include "motionpolicy.h"

#include "appsettings.h"

#include "desktop/linuxmotioninputs.h"

namespace ostrel::shell {

std::optional<MotionPolicy::Level> MotionPolicy::levelFromRaw(int raw)
{
    // Checked before the cast, so a number such as 3 gives nothing instead of an unnamed level.
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<Level>(raw);
}

MotionPolicy::MotionPolicy(AppSettings &settings, desktop::MotionInputs &inputs, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_inputs(inputs)
{
    // Nobody can be connected yet, so the first level must be read with level().
    evaluate();
    connect(&m_inputs, &desktop::MotionInputs::changed, this, &MotionPolicy::evaluate);
    connect(&m_settings, &AppSettings::thermalAwareChanged, this, &MotionPolicy::evaluate);
}

MotionPolicy &MotionPolicy::shared()
{
    // Never destroyed, like the settings store it follows.
    static MotionPolicy *instance = new MotionPolicy(AppSettings::shared(), *new desktop::LinuxMotionInputs());
    return *instance;
}

MotionPolicy::Level MotionPolicy::levelFor(const desktop::MotionInputState &inputs, bool thermalAware)
{
    using desktop::ThermalState;
    // With the setting off, any heat counts as nominal, so only the other two inputs matter.
    const ThermalState thermal = thermalAware ? inputs.thermal : ThermalState::nominal;
    if (inputs.reduceMotion) {
        return Level::minimal;
    }
    if (thermal == ThermalState::fair) {
        return Level::reduced;
    }
    if (thermal == ThermalState::serious || thermal == ThermalState::critical) {
        return Level::minimal;
    }
    if (inputs.lowPowerMode) {
        return Level::reduced;
    }
    return Level::full;
}

void MotionPolicy::evaluate()
{
    // Stored before the signal, so a receiver that calls level() gets the new value.
    m_level = levelFor(m_inputs.current(), m_settings.thermalAware());
    Q_EMIT levelChanged(m_level);
}

} // namespace ostrel::shell
