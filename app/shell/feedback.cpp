/*
 * Plays feedback sounds and haptics, each gated by its own settings switch; the free functions at
 * the end forward to one shared instance.
 */
#include "feedback.h"

#include "appsettings.h"

#include "desktop/canberrasoundplayer.h"

namespace ostrel::shell {

Feedback::Feedback(AppSettings &settings, desktop::SoundPlayer &sounds, desktop::HapticPerformer &haptics)
    : m_settings(settings)
    , m_sounds(sounds)
    , m_haptics(haptics)
{
}

Feedback &Feedback::shared()
{
    // Function statics are destroyed in reverse order of construction, so the players made first
    // outlive the instance, which keeps only references to them.
    static desktop::CanberraSoundPlayer sounds;
    static desktop::NoHaptics haptics;
    static Feedback instance(AppSettings::shared(), sounds, haptics);
    return instance;
}

void Feedback::playSound(const QString &name, float volume)
{
    if (!m_settings.soundsEnabled()) {
        return;
    }
    m_sounds.play(name, volume);
}

void Feedback::playHaptic(desktop::HapticPattern pattern)
{
    if (!m_settings.hapticsEnabled()) {
        return;
    }
    m_haptics.perform(pattern);
}

void playSound(const QString &name, float volume)
{
    Feedback::shared().playSound(name, volume);
}

void hapticLevelChange()
{
    Feedback::shared().hapticLevelChange();
}

void hapticAlignment()
{
    Feedback::shared().hapticAlignment();
}

} // namespace ostrel::shell
