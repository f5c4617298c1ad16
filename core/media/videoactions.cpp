/*
 * Turns tables of video actions into the objects a wheel can list. `rows` describes the actions
 * beside the container conversions as data, each with a factory that builds the matching class
 * from that same row. `all` puts one VideoConvertAction per entry of the format table in front,
 * then runs those factories. The option forms are plain lists attached to a row's interaction, so
 * an action class does not build its own form here. Nothing is cached between calls.
 */
#include "videoactions.h"

#include "audiotools.h"
#include "compressvideoaction.h"
#include "extractaudioaction.h"
#include "mutevideoaction.h"
#include "trimvideoaction.h"
#include "videoconvertaction.h"
#include "videoformat.h"
#include "videoframeaction.h"
#include "videotogifaction.h"

namespace ostrel::media {

using namespace actions;

namespace {

// Packs one table line into a VideoActionRow, converting the UTF-16 literals to QString. The
// arguments follow the order in which the table is read, not that of the struct: `titleOverride`
// comes in fourth but is stored beside the declaration, not inside it.
VideoActionRow row(const char16_t *id,
                   ActionMode mode,
                   const char16_t *titleKey,
                   std::optional<QString> titleOverride,
                   const char16_t *symbol,
                   int sortOrder,
                   ActionInteraction interaction,
                   std::function<ActionPtr(const VideoActionRow &)> make)
{
    return { ActionDeclaration {
                 QString::fromUtf16(id), mode, QString::fromUtf16(titleKey), QString::fromUtf16(symbol), sortOrder },
             std::move(titleOverride),
             std::move(interaction),
             std::move(make) };
}

// Factory stored in a row. Naming it as `make<X>` in the table ties a row to its class, and
// compiles only if X can be constructed from a VideoActionRow and its pointer converts to
// ActionPtr.
template <typename Action>
ActionPtr make(const VideoActionRow &row)
{
    return std::make_shared<Action>(row);
}

OptionChoice choice(const char16_t *value, const char16_t *titleKey)
{
    return { QString::fromUtf16(value), QString::fromUtf16(titleKey) };
}

} // namespace

// The emptiness test comes first so that an input without kinds is refused whatever `allKinds`
// answers for an empty set.
bool VideoActions::acceptsOnlyKinds(const ActionInput &input, const QList<FileKind> &kinds)
{
    return !input.kinds().isEmpty() && input.allKinds(kinds);
}

// The last argument of each field is its default, and for a choice it repeats one of the listed
// values exactly: "10" for fps, "480" for width. Values are strings, even for the numeric field,
// whose default "10" lies within its range of 1 to 60.
QList<OptionField> VideoActions::gifOptions()
{
    return {
        OptionField(QStringLiteral("fps"),
                    QStringLiteral("tool.gif.fps"),
                    OptionField::choice({ choice(u"10", u"tool.gif.fps10"), choice(u"15", u"tool.gif.fps15") }),
                    QStringLiteral("10")),
        OptionField(QStringLiteral("width"),
                    QStringLiteral("tool.gif.width"),
                    OptionField::choice({ choice(u"320", u"tool.gif.w320"),
                                          choice(u"480", u"tool.gif.w480"),
                                          choice(u"640", u"tool.gif.w640") }),
                    QStringLiteral("480")),
        OptionField(
            QStringLiteral("max"), QStringLiteral("tool.gif.max"), OptionField::number(1, 60, 1), QStringLiteral("10")),
    };
}

QList<OptionField> VideoActions::compressOptions()
{
    return {
        OptionField(QStringLiteral("preset"),
                    QStringLiteral("tool.videoCompress.size"),
                    OptionField::choice({ choice(u"hevc1080", u"tool.videoCompress.hevc1080"),
                                          choice(u"hevc720", u"tool.videoCompress.hevc720"),
                                          choice(u"h264_720", u"tool.videoCompress.h264_720"),
                                          choice(u"h264_480", u"tool.videoCompress.h264_480") }),
                    QStringLiteral("hevc1080")),
    };
}

// Sort orders are spaced per mode, so 20 and 30 occur in both groups without clashing. In the
// convert group they place GIF and M4A after the containers, whose own orders are 10 to 12, or 19
// for a format outside the table.
QList<VideoActionRow> VideoActions::rows()
{
    const auto convert = ActionMode::convert;
    const auto tools = ActionMode::tools;
    return {
        // VideoToGIFAction
        row(u"convert.video.gif",
            convert,
            u"convert.to",
            QStringLiteral("GIF"),
            u"photo.stack",
            20,
            ActionInteraction::options(gifOptions()),
            make<VideoToGIFAction>),
        // VideoToAudioConvertAction
        row(u"convert.video.m4a",
            convert,
            u"convert.to",
            QStringLiteral("M4A"),
            u"music.note",
            30,
            ActionInteraction::immediate(),
            make<VideoToAudioConvertAction>),
        // CompressVideoAction
        row(u"tools.video.compress",
            tools,
            u"tool.compress",
            std::nullopt,
            u"video.badge.gearshape",
            10,
            ActionInteraction::options(compressOptions()),
            make<CompressVideoAction>),
        // TrimVideoAction: the same form as the sound trim, stored under the same ids
        row(u"tools.video.trim",
            tools,
            u"tool.trim",
            std::nullopt,
            u"doc.video",
            20,
            ActionInteraction::options(AudioTools::trimOptions()),
            make<TrimVideoAction>),
        // ExtractAudioAction
        row(u"tools.video.extractAudio",
            tools,
            u"tool.extractAudio",
            std::nullopt,
            u"music.note",
            30,
            ActionInteraction::immediate(),
            make<ExtractAudioAction>),
        // MuteVideoAction
        row(u"tools.video.mute",
            tools,
            u"tool.mute",
            std::nullopt,
            u"speaker.slash",
            40,
            ActionInteraction::immediate(),
            make<MuteVideoAction>),
        // VideoFrameAction
        row(u"tools.video.frame",
            tools,
            u"tool.frame",
            std::nullopt,
            u"photo",
            50,
            ActionInteraction::immediate(),
            make<VideoFrameAction>),
    };
}

QList<ActionPtr> VideoActions::all()
{
    QList<ActionPtr> list;
    for (const VideoFormat &format : VideoFormat::all()) {
        list.append(std::make_shared<VideoConvertAction>(format));
    }
    for (const VideoActionRow &video : rows()) {
        // Calling an empty std::function throws std::bad_function_call, so a row without a factory
        // is passed over. The row is handed to its own factory, which lets the action carry the
        // declaration it was listed with.
        if (video.make) {
            list.append(video.make(video));
        }
    }
    return list;
}

} // namespace ostrel::media
