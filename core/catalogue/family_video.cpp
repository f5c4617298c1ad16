// The video list, opened by the catalogue on first use.
#include "media/videoactions.h"

extern "C" void ostrel_family_video(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::media::VideoActions::all();
}
