#include "media/audioactions.h"
#include "media/audiotools.h"
#include "media/videoactions.h"

#include "actions/actionregistry.h"
#include "catalogue/builtinactions.h"
#include "localisation/l10n.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionInput;
using actions::ActionInteraction;
using actions::ActionMode;
using actions::FileKind;
using actions::OptionField;

namespace {

struct Declared {
    const char *id;
    ActionMode mode;
    const char *titleKey;
    std::optional<const char *> title;
    const char *symbol;
    int sortOrder;
};

void expectDeclared(const actions::FileAction &action, const Declared &d)
{
    EXPECT_EQ(action.id(), QString::fromLatin1(d.id));
    EXPECT_EQ(action.mode(), d.mode) << d.id;
    EXPECT_EQ(action.titleKey(), QString::fromLatin1(d.titleKey)) << d.id;
    EXPECT_EQ(action.titleOverride(), d.title ? std::optional<QString>(QString::fromLatin1(*d.title)) : std::nullopt)
        << d.id;
    EXPECT_EQ(action.symbol(), QString::fromLatin1(d.symbol)) << d.id;
    EXPECT_EQ(action.sortOrder(), d.sortOrder) << d.id;
    EXPECT_TRUE(localisation::L10n::englishTable().contains(action.titleKey())) << d.id;
}

QStringList ids(const QList<actions::ActionPtr> &list)
{
    QStringList result;
    for (const auto &action : list) {
        result.append(action->id());
    }
    return result;
}

} // namespace

TEST(MediaCatalogue, AudioActionsInTableOrder)
{
    const auto list = AudioActions::all();
    ASSERT_EQ(list.size(), 7);
    const QList<Declared> expected {
        { "convert.audio.m4a", ActionMode::convert, "convert.to", "M4A", "waveform", 10 },
        { "convert.audio.wav", ActionMode::convert, "convert.to", "WAV", "waveform", 11 },
        { "convert.audio.flac", ActionMode::convert, "convert.to", "FLAC", "waveform", 12 },
        { "convert.audio.aiff", ActionMode::convert, "convert.to", "AIFF", "waveform", 13 },
        { "convert.audio.alac", ActionMode::convert, "convert.to", "ALAC", "waveform", 14 },
        { "convert.audio.caf", ActionMode::convert, "convert.to", "CAF", "waveform", 15 },
        { "tools.audio.trim", ActionMode::tools, "tool.trim", std::nullopt, "doc.audio", 30 },
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        expectDeclared(*list[i], expected[i]);
        EXPECT_EQ(list[i]->interaction().kind(),
                  i < 6 ? ActionInteraction::Kind::immediate : ActionInteraction::Kind::options);
    }
    EXPECT_EQ(list.last()->interaction(), ActionInteraction::options(AudioTools::trimOptions()));
}

TEST(MediaCatalogue, TrimFields)
{
    const auto fields = AudioTools::trimOptions();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0],
              OptionField(QStringLiteral("start"),
                          QStringLiteral("tool.trim.start"),
                          OptionField::number(0, 86400, 1),
                          QStringLiteral("0")));
    EXPECT_EQ(fields[1],
              OptionField(QStringLiteral("end"),
                          QStringLiteral("tool.trim.end"),
                          OptionField::number(0, 86400, 1),
                          QStringLiteral("30")));
}

TEST(MediaCatalogue, VideoConversionsAndDeclaredRows)
{
    const auto list = VideoActions::all();
    ASSERT_GE(list.size(), 3);
    expectDeclared(*list[0], { "convert.video.mp4", ActionMode::convert, "convert.to", "MP4", "film", 10 });
    expectDeclared(*list[1], { "convert.video.mov", ActionMode::convert, "convert.to", "MOV", "film", 11 });
    expectDeclared(*list[2], { "convert.video.m4v", ActionMode::convert, "convert.to", "M4V", "film", 12 });

    const auto rows = VideoActions::rows();
    ASSERT_EQ(rows.size(), 7);
    const QList<Declared> expected {
        { "convert.video.gif", ActionMode::convert, "convert.to", "GIF", "photo.stack", 20 },
        { "convert.video.m4a", ActionMode::convert, "convert.to", "M4A", "music.note", 30 },
        { "tools.video.compress", ActionMode::tools, "tool.compress", std::nullopt, "video.badge.gearshape", 10 },
        { "tools.video.trim", ActionMode::tools, "tool.trim", std::nullopt, "doc.video", 20 },
        { "tools.video.extractAudio", ActionMode::tools, "tool.extractAudio", std::nullopt, "music.note", 30 },
        { "tools.video.mute", ActionMode::tools, "tool.mute", std::nullopt, "speaker.slash", 40 },
        { "tools.video.frame", ActionMode::tools, "tool.frame", std::nullopt, "photo", 50 },
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto &d = rows[i].declaration;
        EXPECT_EQ(d.id, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(d.mode, expected[i].mode) << expected[i].id;
        EXPECT_EQ(d.titleKey, QString::fromLatin1(expected[i].titleKey)) << expected[i].id;
        EXPECT_EQ(rows[i].titleOverride,
                  expected[i].title ? std::optional<QString>(QString::fromLatin1(*expected[i].title)) : std::nullopt);
        EXPECT_EQ(d.symbol, QString::fromLatin1(expected[i].symbol)) << expected[i].id;
        EXPECT_EQ(d.sortOrder, expected[i].sortOrder) << expected[i].id;
    }
    EXPECT_EQ(rows[0].interaction, ActionInteraction::options(VideoActions::gifOptions()));
    EXPECT_EQ(rows[1].interaction, ActionInteraction::immediate());
    EXPECT_EQ(rows[2].interaction, ActionInteraction::options(VideoActions::compressOptions()));
    // Both trim tools present one form and store under the same ids.
    EXPECT_EQ(rows[3].interaction, AudioActions::all().last()->interaction());
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(rows[i].interaction, ActionInteraction::immediate());
    }
}

TEST(MediaCatalogue, GifAndCompressFields)
{
    using Choice = actions::OptionChoice;
    const auto gif = VideoActions::gifOptions();
    ASSERT_EQ(gif.size(), 3);
    EXPECT_EQ(gif[0],
              OptionField(QStringLiteral("fps"),
                          QStringLiteral("tool.gif.fps"),
                          OptionField::choice({ Choice { QStringLiteral("10"), QStringLiteral("tool.gif.fps10") },
                                                Choice { QStringLiteral("15"), QStringLiteral("tool.gif.fps15") } }),
                          QStringLiteral("10")));
    EXPECT_EQ(gif[1],
              OptionField(QStringLiteral("width"),
                          QStringLiteral("tool.gif.width"),
                          OptionField::choice({ Choice { QStringLiteral("320"), QStringLiteral("tool.gif.w320") },
                                                Choice { QStringLiteral("480"), QStringLiteral("tool.gif.w480") },
                                                Choice { QStringLiteral("640"), QStringLiteral("tool.gif.w640") } }),
                          QStringLiteral("480")));
    EXPECT_EQ(gif[2],
              OptionField(QStringLiteral("max"),
                          QStringLiteral("tool.gif.max"),
                          OptionField::number(1, 60, 1),
                          QStringLiteral("10")));

    const auto compress = VideoActions::compressOptions();
    ASSERT_EQ(compress.size(), 1);
    EXPECT_EQ(compress[0],
              OptionField(QStringLiteral("preset"),
                          QStringLiteral("tool.videoCompress.size"),
                          OptionField::choice(
                              { Choice { QStringLiteral("hevc1080"), QStringLiteral("tool.videoCompress.hevc1080") },
                                Choice { QStringLiteral("hevc720"), QStringLiteral("tool.videoCompress.hevc720") },
                                Choice { QStringLiteral("h264_720"), QStringLiteral("tool.videoCompress.h264_720") },
                                Choice { QStringLiteral("h264_480"), QStringLiteral("tool.videoCompress.h264_480") } }),
                          QStringLiteral("hevc1080")));
    for (const OptionField &field : gif + compress + AudioTools::trimOptions()) {
        EXPECT_FALSE(field.shownWhen()) << field.id().toStdString();
        EXPECT_TRUE(localisation::L10n::englishTable().contains(field.titleKey())) << field.id().toStdString();
        if (const auto *choices = std::get_if<OptionField::Choices>(&field.kind())) {
            for (const Choice &choice : choices->choices) {
                EXPECT_TRUE(localisation::L10n::englishTable().contains(choice.titleKey))
                    << choice.titleKey.toStdString();
            }
        }
    }
}

TEST(MediaCatalogue, VideoActionsAcceptOnlyVideos)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/m/a.mov"));
    EXPECT_FALSE(VideoActions::acceptsOnlyKinds(ActionInput(), { FileKind::video }));
    EXPECT_TRUE(VideoActions::acceptsOnlyKinds(ActionInput({ url, url }, { FileKind::video, FileKind::video }),
                                               { FileKind::video }));
    EXPECT_FALSE(VideoActions::acceptsOnlyKinds(ActionInput({ url, url }, { FileKind::video, FileKind::image }),
                                                { FileKind::video }));
}

TEST(MediaCatalogue, BuiltInListsHoldTheMediaPetals)
{
    const auto all = catalogue::BuiltInActions::all();
    const QStringList allIds = ids(all);
    const QStringList audio = ids(AudioActions::all());
    const QStringList video = ids(VideoActions::all());
    // Slot 5 (audio) comes right before slot 6 (video).
    const qsizetype at = allIds.indexOf(audio.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(allIds.mid(at, audio.size() + video.size()), audio + video);
    static const QRegularExpression form(QStringLiteral(R"(^(convert|tools)(\.[a-zA-Z0-9]+){2}$)"));
    for (const QString &id : audio + video) {
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    }

    const actions::ActionRegistry registry(all);
    const QUrl mp4 = QUrl::fromLocalFile(QStringLiteral("/m/a.mp4"));
    QStringList convert;
    for (const auto &action :
         registry.acceptingActions(ActionMode::convert, ActionInput({ mp4 }, { FileKind::video }), {})) {
        convert.append(action->title());
    }
    EXPECT_EQ(convert,
              (QStringList { QStringLiteral("MOV"), QStringLiteral("M4V"), QStringLiteral("GIF"), QStringLiteral("M4A") }));
    QStringList tools;
    for (const auto &action :
         registry.acceptingActions(ActionMode::tools, ActionInput({ mp4, mp4 }, { FileKind::video, FileKind::video }), {})) {
        if (action->id().startsWith(u"tools.video.")) {
            tools.append(action->title());
        }
    }
    EXPECT_EQ(tools,
              (QStringList { QStringLiteral("Compress"),
                             QStringLiteral("Trim"),
                             QStringLiteral("Audio"),
                             QStringLiteral("Mute"),
                             QStringLiteral("Frame") }));
    // A movie dropped with a picture offers none of the video petals.
    const QUrl png = QUrl::fromLocalFile(QStringLiteral("/m/a.png"));
    for (const ActionMode mode : { ActionMode::convert, ActionMode::tools }) {
        for (const auto &action :
             registry.acceptingActions(mode, ActionInput({ mp4, png }, { FileKind::video, FileKind::image }), {})) {
            EXPECT_FALSE(action->id().contains(u".video.")) << action->id().toStdString();
        }
    }
}

TEST(MediaCatalogue, EveryDeclaredVideoRowIsMadeAsDeclared)
{
    const auto rows = VideoActions::rows();
    const auto list = VideoActions::all();
    ASSERT_EQ(list.size(), 3 + rows.size());
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/m/a.mov"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const VideoActionRow &row = rows[i];
        ASSERT_TRUE(row.make) << row.declaration.id.toStdString();
        const actions::FileAction &action = *list[3 + i];
        EXPECT_EQ(action.id(), row.declaration.id);
        EXPECT_EQ(action.mode(), row.declaration.mode);
        EXPECT_EQ(action.titleKey(), row.declaration.titleKey);
        EXPECT_EQ(action.titleOverride(), row.titleOverride);
        EXPECT_EQ(action.symbol(), row.declaration.symbol);
        EXPECT_EQ(action.sortOrder(), row.declaration.sortOrder);
        EXPECT_EQ(action.interaction(), row.interaction);
        EXPECT_TRUE(action.accepts(ActionInput({ url }, { FileKind::video })));
        EXPECT_FALSE(action.accepts(ActionInput({ url }, { FileKind::audio })));
        EXPECT_FALSE(action.accepts(ActionInput()));
    }
    // With nothing stored the options window's defaults are used.
    const auto gif = list[3]->resolvedOptions({});
    EXPECT_EQ(gif.value(QStringLiteral("fps")), u"10");
    EXPECT_EQ(gif.value(QStringLiteral("width")), u"480");
    EXPECT_EQ(gif.value(QStringLiteral("max")), u"10");
    EXPECT_EQ(list[5]->resolvedOptions({}).value(QStringLiteral("preset")), u"hevc1080");
}
