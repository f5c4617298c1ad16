#pragma once

#include <QString>

namespace ostrel::desktop {

// Plays the short named feedback sounds ("Pop", "Glass", "Basso"). Main thread
// only. Playing never fails visibly: a name without a sound, a missing sound
// theme or no audio device simply give silence.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays `name` at `volume` (0 to 1). A sound of the same name that is still
    // playing is cut off and starts again.
    virtual void play(const QString &name, float volume) = 0;

protected:
    SoundPlayer() = default;
    SoundPlayer(const SoundPlayer &) = default;
    SoundPlayer &operator=(const SoundPlayer &) = default;
};

} // namespace ostrel::desktop
