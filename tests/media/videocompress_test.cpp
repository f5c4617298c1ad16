/*
 * Checks video compression from the option values down to the files on disk. Preset choice,
 * scaling and file size are tested as plain functions; the other tests build the action from the
 * row that compressRow() finds, run it with test::runAction on generated movies, and judge it by
 * probing the outputs and listing the temporary folder. One test puts a fake export engine in
 * place of the real one, so that output sizes are exact and the choice between the export and a
 * copy of the source can be forced.
 */
#include "mediatesting.h"

#include "media/compressvideoaction.h"
#include "media/videoactions.h"

#include "support/mediafixtures.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;

namespace {

// Finds the row by its id, not by its position. When the id is missing, the failure is recorded
// and the first row is returned, because gtest's ASSERT macros cannot be used in a function that
// returns a value. The list of rows must therefore not be empty.
VideoActionRow compressRow()
{
    const QList<VideoActionRow> rows = VideoActions::rows();
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [](const VideoActionRow &r) {
        return r.declaration.id == u"tools.video.compress";
    });
    EXPECT_NE(row, rows.cend());
    return row != rows.cend() ? *row : rows.first();
}

// A movie that re-encoding makes much smaller: every picture coded on its own
// at a high quality.
const QStringList bulky { QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                          QStringLiteral("1"),    QStringLiteral("-g"),    QStringLiteral("1"),
                          QStringLiteral("-c:a"), QStringLiteral("pcm_s16le") };

// The four transform numbers default to the identity. { 0, 1, -1, 0 } is a quarter turn, which
// swaps the shown width and height while naturalSize stays as stored.
MediaTrack videoTrack(double width, double height, std::array<double, 4> transform = { 1, 0, 0, 1 })
{
    MediaTrack track;
    track.streamIndex = 0;
    track.type = MediaType::video;
    track.naturalSize = QSizeF(width, height);
    track.transform = transform;
    return track;
}

// An empty object stands for "no video stream": lookups in it give an empty string or 0, so the
// caller's comparisons fail instead of the access going wrong.
QJsonObject firstVideo(const QString &path)
{
    const auto streams = test::probeStreams(test::probeMedia(path), QStringLiteral("video"));
    return streams.isEmpty() ? QJsonObject() : streams.first();
}

} // namespace

TEST(CompressVideo, PresetsAndTheDownscaleComposition)
{
    // hevc720 gets a preset that names no size; its limit of 720 comes from the downscale
    // composition tested below. The last two rows show that "best" and a null string end at the
    // same preset as hevc1080.
    const QList<std::pair<QString, ExportPreset>> presets {
        { QStringLiteral("hevc1080"), ExportPreset::hevc1920x1080 },
        { QStringLiteral("hevc720"), ExportPreset::hevcHighestQuality },
        { QStringLiteral("h264_720"), ExportPreset::h264_1280x720 },
        { QStringLiteral("h264_480"), ExportPreset::h264_640x480 },
        { QStringLiteral("best"), ExportPreset::hevc1920x1080 },
        { QString(), ExportPreset::hevc1920x1080 },
    };
    for (const auto &[value, preset] : presets) {
        EXPECT_EQ(CompressVideoAction::presetName(value), preset) << value.toStdString();
    }

    struct Case {
        const char *name;
        QList<MediaTrack> tracks;
        std::optional<QSize> render;
    };
    // For landscape 1080p the scale is 720 / 1080 = 2/3, so 1920 becomes 1280. An empty `render`
    // means that no composition is expected, which holds for heights of 720 or less and for an
    // asset without tracks.
    const QList<Case> cases {
        { "landscape 1080p", { videoTrack(1920, 1080) }, QSize(1280, 720) },
        // Shown as 1080 × 1920: scale 0.375, half width 202.5 rounds up to 203.
        { "portrait phone", { videoTrack(1920, 1080, { 0, 1, -1, 0 }) }, QSize(406, 720) },
        { "already 720p", { videoTrack(1280, 720) }, std::nullopt },
        { "smaller", { videoTrack(640, 360) }, std::nullopt },
        { "no picture", {}, std::nullopt },
    };
    for (const Case &c : cases) {
        MediaAsset asset;
        asset.tracks = c.tracks;
        const auto composition = CompressVideoAction::downscaleComposition(asset, 720);
        EXPECT_EQ(composition ? std::optional<QSize>(composition->renderSize) : std::nullopt, c.render) << c.name;
    }

    test::TempDir dir;
    EXPECT_EQ(CompressVideoAction::fileSize(dir.write(QStringLiteral("five"), "12345")), 5);
    // A file that cannot be found counts as the largest possible size, so it never compares as
    // smaller than a real file.
    EXPECT_EQ(CompressVideoAction::fileSize(dir.filePath(QStringLiteral("missing"))),
              std::numeric_limits<qint64>::max());
}

TEST(CompressVideo, EachQualityWritesItsCodecAndSize)
{
    test::TempDir dir;
    const QString wide = dir.filePath(QStringLiteral("Holiday.mov"));
    const QString tall = dir.filePath(QStringLiteral("tall.mov"));
    // Both movies start from a 96x800 picture, and only `tall` stays higher than 720. `wide` is
    // scaled to 800x600, the 4:3 shape of the 640x480 preset. It needs setsar=1, because the scale
    // filter would otherwise keep the old display shape by changing the shape of the pixels.
    ASSERT_TRUE(test::makeMovies(0.3,
                                 QStringLiteral("96x800"),
                                 { { wide, QStringList { QStringLiteral("-vf"), QStringLiteral("scale=800:600,setsar=1") } + bulky },
                                   { tall, bulky } }));
    struct Case {
        const char *preset;
        QString source;
        const char *codec;
        int width;
        int height;
    };
    // 800x600 fits into both 1920x1080 and 1280x720 and keeps its size; for 640x480 it shrinks by
    // 0.8. `tall` is scaled by 720 / 800 = 0.9, and half of 96 × 0.9 is the 43.2 below.
    const QList<Case> cases {
        { "hevc1080", wide, "hevc", 800, 600 }, // never enlarged
        { "h264_720", wide, "h264", 800, 600 },
        { "h264_480", wide, "h264", 640, 480 },
        { "hevc720", wide, "hevc", 800, 600 }, // not taller than 720: its own size
        { "hevc720", tall, "hevc", 86, 720 }, // 720 high, 2 × round(43.2) wide
    };
    const CompressVideoAction action(compressRow());
    for (const Case &c : cases) {
        const test::ActionRun run
            = test::runAction(action, { c.source }, { { QStringLiteral("preset"), QString::fromLatin1(c.preset) } });
        ASSERT_TRUE(run.result) << c.preset << actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs.first().toLocalFile();
        EXPECT_EQ(QFileInfo(out).fileName(), QFileInfo(c.source).completeBaseName() + QStringLiteral("-compressed.mp4"))
            << c.preset;
        const QJsonObject video = firstVideo(out);
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QString::fromLatin1(c.codec)) << c.preset;
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), c.width) << c.preset;
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), c.height) << c.preset;
        // The hvc1 tag says that the parameter sets are in the sample description and not in the
        // stream; some players accept HEVC in an MP4 only under this tag.
        if (QByteArray(c.codec) == "hevc") {
            EXPECT_EQ(video.value(QStringLiteral("codec_tag_string")).toString(), u"hvc1") << c.preset;
        }
        EXPECT_FALSE(run.result->noteKey) << c.preset;
        // Strictly smaller also proves that this is an export and not the unchanged copy of the
        // source.
        EXPECT_LT(QFileInfo(out).size(), QFileInfo(c.source).size()) << c.preset;
        EXPECT_TRUE(test::isMonotone(run.progress));
        EXPECT_EQ(run.progress.back(), 1.0);
        // The cases share their sources, so a leftover output would give the next one a numbered
        // name and break the name check.
        QFile::remove(out);
    }
    EXPECT_EQ(test::folderEntries(dir.path()), (QStringList { QStringLiteral("Holiday.mov"), QStringLiteral("tall.mov") }));
}

TEST(CompressVideo, KeepsAnUnchangedCopyWhenReencodingDoesNotHelp)
{
    test::TempDir dir;
    const QString shrinks = dir.filePath(QStringLiteral("shrinks.mov"));
    const QString keep = dir.filePath(QStringLiteral("keep.mov"));
    ASSERT_TRUE(test::makeMovies(0.2, QStringLiteral("96x800"), { { shrinks, bulky }, { keep, bulky } }));
    const qint64 keepSize = QFileInfo(keep).size();
    // `shrinks` is made with the same arguments, so this also makes sure that a 100-byte export is
    // a gain for it.
    ASSERT_GT(keepSize, 100);

    // The export is replaced: "keep" comes out exactly as large as its
    // source (not smaller), anything else as 100 bytes. The HEVC preset of
    // "hevc720" cannot write MPEG-4 here.
    QList<ExportPreset> presets;
    // Both lists record, in call order, what the action asks of the engine. The fake holds them by
    // reference, so they must outlive `action`.
    QList<std::optional<VideoComposition>> compositions;
    CompressVideoAction::Engine engine;
    // Refusing only the highest-quality HEVC preset forces a fallback in the first run, while the
    // second run can use its own preset.
    engine.isCompatible = [](const MediaAsset &, ExportPreset preset, const MediaFileType &type) {
        return type == MediaFileType::mpeg4() && preset != ExportPreset::hevcHighestQuality;
    };
    engine.exportAsset = [&](const MediaAsset &asset,
                             ExportPreset preset,
                             const ExportDestination &destination,
                             const std::optional<VideoComposition> &composition,
                             const MediaExport::Progress &progress,
                             const foundation::CancellationToken &) {
        presets.append(preset);
        compositions.append(composition);
        // Out of sight until whole: inside a hidden folder of ours.
        EXPECT_TRUE(destination.path.contains(u"/.ostrel-"));
        EXPECT_TRUE(destination.path.endsWith(u".mp4"));
        EXPECT_EQ(destination.fileType, MediaFileType::mpeg4());
        QFile file(destination.path);
        // NewOnly fails when the file exists, so the action must pass a path that is still free.
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        // Equal size is the edge case: an export has to be strictly smaller to be used. The 'e'
        // filler can be told apart from the bytes of a real movie.
        file.write(QByteArray(asset.fileName.startsWith(u"keep") ? keepSize : 100, 'e'));
        progress(1.0);
    };
    const CompressVideoAction action(compressRow(), engine);

    // Every file kept unchanged: the note says so. The same source twice
    // gets a numbered second name.
    const test::ActionRun kept
        = test::runAction(action, { keep, keep }, { { QStringLiteral("preset"), QStringLiteral("hevc720") } });
    ASSERT_TRUE(kept.result) << actions::describeError(kept.error).toStdString();
    EXPECT_EQ(kept.result->noteKey, QStringLiteral("tool.compress.noGain"));
    EXPECT_TRUE(kept.result->noteArgs.isEmpty());
    ASSERT_EQ(kept.result->outputs.size(), 2);
    EXPECT_EQ(kept.result->outputs[0].fileName(), u"keep-compressed.mp4");
    EXPECT_EQ(kept.result->outputs[1].fileName(), u"keep-compressed 2.mp4");
    for (const QUrl &output : kept.result->outputs) {
        EXPECT_EQ(test::readAll(output.toLocalFile()), test::readAll(keep));
        // Removed so that the second run gets the unnumbered name again.
        QFile::remove(output.toLocalFile());
    }
    // 1280x720 took the incompatible preset's place; the composition stayed.
    EXPECT_EQ(presets, (QList<ExportPreset> { ExportPreset::h264_1280x720, ExportPreset::h264_1280x720 }));
    EXPECT_EQ(compositions.first(), VideoComposition { QSize(86, 720) });

    // Only one kept: no note.
    presets.clear();
    // Without a preset option the default applies, and the recorded presets below show that it is
    // the one of hevc1080.
    const test::ActionRun mixed = test::runAction(action, { shrinks, keep });
    ASSERT_TRUE(mixed.result) << actions::describeError(mixed.error).toStdString();
    EXPECT_FALSE(mixed.result->noteKey);
    EXPECT_EQ(test::readAll(mixed.result->outputs[0].toLocalFile()), QByteArray(100, 'e'));
    EXPECT_EQ(test::readAll(mixed.result->outputs[1].toLocalFile()), test::readAll(keep));
    EXPECT_EQ(presets, (QList<ExportPreset> { ExportPreset::hevc1920x1080, ExportPreset::hevc1920x1080 }));
    EXPECT_EQ(test::folderEntries(dir.path()),
              (QStringList { QStringLiteral("keep-compressed.mp4"),
                             QStringLiteral("keep.mov"),
                             QStringLiteral("shrinks-compressed.mp4"),
                             QStringLiteral("shrinks.mov") }));
}

TEST(CompressVideo, CancellingTheSecondOfThreeLeavesOnlyTheFirst)
{
    test::TempDir dir;
    QStringList sources;
    QList<test::MediaOutput> outputs;
    for (const char *name : { "a.mov", "b.mov", "c.mov" }) {
        sources.append(dir.filePath(QString::fromLatin1(name)));
        outputs.append({ sources.last(), bulky });
    }
    ASSERT_TRUE(test::makeMovies(1.0, QStringLiteral("64x48"), outputs));
    foundation::CancellationSource cancellation;
    const test::ActionRun run
        = test::runAction(CompressVideoAction(compressRow()), sources, {}, &cancellation, [&](double p) {
              // Three files share one bar, so a.mov ends at 1/3 and b.mov at 2/3. The first report
              // above 0.4 therefore comes from b.mov, provided that one falls before 2/3.
              if (p > 0.4) {
                  cancellation.cancel();
              }
          });
    EXPECT_TRUE(run.cancelled());
    // The finished output stays, and the cancelled export leaves no partial file beside the
    // sources.
    EXPECT_EQ(test::folderEntries(dir.path()),
              (QStringList { QStringLiteral("a-compressed.mp4"),
                             QStringLiteral("a.mov"),
                             QStringLiteral("b.mov"),
                             QStringLiteral("c.mov") }));
}
