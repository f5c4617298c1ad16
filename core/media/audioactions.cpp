/*
 * Each loop step copies one format row into its own shared action, so the returned list owns its
 * actions independently of the table.
 */
#include "audioactions.h"

#include "audioconvertaction.h"
#include "audioformat.h"
#include "trimaudioaction.h"

namespace ostrel::media {

QList<actions::ActionPtr> AudioActions::all()
{
    QList<actions::ActionPtr> list;
    for (const AudioFormat &format : AudioFormat::all()) {
        list.append(std::make_shared<AudioConvertAction>(format));
    }
    list.append(std::make_shared<TrimAudioAction>());
    return list;
}

} // namespace ostrel::media
