#pragma once

#include "desktop/hapticperformer.h"

#include <QString>

namespace ostrel::desktop {
class SoundPlayer;
}

namespace ostrel::shell {

class AppSettings;

// One feedback sound and the volume it plays at.
struct SoundCue {
    const char16_t *name;
    float volume;
};
// A petal takes a drop or a click, just before its action starts.
inline constexpr SoundCue dropSound { u"Pop", 0.25f };
// A run succeeded.
inline constexpr SoundCue successSound { u"Glass", 0.35f };
// A run failed (never when it was cancelled).
inline constexpr SoundCue failureSound { u"Basso", 0.4f };

// The feedback sounds and haptic taps, played only while their switch in the
// settings is on; the switch is read at every call. Main thread only.
class Feedback final {
public:
    // All three must outlive the feedback.
    Feedback(AppSettings &settings, desktop::SoundPlayer &sounds, desktop::HapticPerformer &haptics);
    Q_DISABLE_COPY_MOVE(Feedback)

    // Over the shared settings, libcanberra and (on Linux) no haptics.
    static Feedback &shared();

    void playSound(const QString &name, float volume);
    void playSound(const SoundCue &cue) { playSound(QString::fromUtf16(cue.name), cue.volume); }
    void playHaptic(desktop::HapticPattern pattern);
    // The wheel is shown, or the open wheel switches mode.
    void hapticLevelChange() { playHaptic(desktop::HapticPattern::levelChange); }
    // The pointer moves onto a petal.
    void hapticAlignment() { playHaptic(desktop::HapticPattern::alignment); }

private:
    AppSettings &m_settings;
    desktop::SoundPlayer &m_sounds;
    desktop::HapticPerformer &m_haptics;
};

// The shared feedback's calls, for the wheel and the action runner.
void playSound(const QString &name, float volume);
void hapticLevelChange();
void hapticAlignment();

} // namespace ostrel::shell
