#pragma once

#include "actions/fileaction.h"

#include <QList>

namespace ostrel::media {

// The audio petals: one convert petal per row of the audio format table, in
// table order, then the trim tool. Built anew on every call.
class AudioActions final {
public:
    AudioActions() = delete;
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::media
