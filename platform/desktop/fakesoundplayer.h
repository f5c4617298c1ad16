/*
 * Appends each requested sound, with its name and volume, to a list in call order and plays
 * nothing.
 */
#pragma once

#include "soundplayer.h"

#include <QList>

namespace ostrel::desktop {

// Records what would have played.
class FakeSoundPlayer final : public SoundPlayer {
public:
    struct Play {
        QString name;
        float volume = 0;
    };

    void play(const QString &name, float volume) override { plays.append(Play { name, volume }); }

    QList<Play> plays;
};

} // namespace ostrel::desktop
