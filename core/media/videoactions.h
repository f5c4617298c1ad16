#pragma once

#include "actions/fileaction.h"

#include <QList>

#include <functional>
#include <optional>

namespace ostrel::media {

// One declared video action other than the container conversions: its fixed
// declaration, title, interaction, and how it is made (empty until the action
// exists in this build, and then it is not listed).
struct VideoActionRow {
    actions::ActionDeclaration declaration;
    std::optional<QString> titleOverride;
    actions::ActionInteraction interaction;
    std::function<actions::ActionPtr(const VideoActionRow &)> make;
};

// Every video petal of the wheel.
class VideoActions final {
public:
    VideoActions() = delete;

    // The accept test every video action shares: at least one kind, and every
    // kind one of `kinds`. The URLs themselves are not looked at.
    static bool acceptsOnlyKinds(const actions::ActionInput &input, const QList<actions::FileKind> &kinds);

    // "fps", "width", "max" of the video-to-GIF petal.
    static QList<actions::OptionField> gifOptions();
    // "preset" of the compress tool.
    static QList<actions::OptionField> compressOptions();

    // The seven declared actions after the container conversions, in list
    // order: GIF, M4A, compress, trim, audio, mute, frame. Built anew.
    static QList<VideoActionRow> rows();

    // One conversion per container (MP4, MOV, M4V), then every row whose
    // action exists. Built anew on every call.
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::media
