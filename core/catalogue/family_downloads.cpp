// The download list, opened by the catalogue on first use.
#include "downloads/downloadaction.h"

extern "C" void ostrel_family_downloads(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::downloads::DownloadActions::all();
}
