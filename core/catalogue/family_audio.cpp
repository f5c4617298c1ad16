// The audio list, opened by the catalogue on first use.
#include "media/audioactions.h"

extern "C" void ostrel_family_audio(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::media::AudioActions::all();
}
