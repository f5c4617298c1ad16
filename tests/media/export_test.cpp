/*
 * Exports small movies through MediaExport and probes the files it writes. Sources are made with
 * the ffmpeg tool, and exportClip loads and exports one of them, collecting the progress values
 * and any ActionError so that a test can check both after the call. Stream copy is recognised by
 * unchanged packet sizes, and re-encoding by the codec, picture size and pixels of the result. The
 * last tests cover pairs of preset and container that do not fit, cancelling, and an output name
 * that is already taken.
 */
#include "mediatesting.h"

#include "media/mediaexport.h"

#include "support/mediafixtures.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;

namespace {

QStringList codecs(const char *video, const char *audio)
{
    return { QStringLiteral("-c:v"), QString::fromLatin1(video), QStringLiteral("-c:a"), QString::fromLatin1(audio) };
}

// Both codecs fit in MP4 and MOV, so this source can also be exported by stream copy.
const QStringList h264Aac = codecs("libx264", "aac");
// With PCM as the source's sound, finding aac in an export shows that the audio was encoded and
// not copied.
const QStringList h264Pcm = codecs("libx264", "pcm_s16le");

// The outcome of one export. No error means success, and the progress reported before a failure is
// kept.
struct Exported {
    std::optional<ActionError> error;
    std::vector<double> progress;
};

// Runs one export and turns a thrown ActionError into a value. Other exceptions are not caught
// here and fail the test that called it.
Exported exportClip(const QString &source,
                    ExportPreset preset,
                    const QString &output,
                    const MediaFileType &type,
                    const std::optional<TimeRange> &range = std::nullopt,
                    foundation::CancellationSource *cancellation = nullptr,
                    bool cancelOnFirstProgress = false)
{
    Exported result;
    try {
        // Loading sits inside the try block too, so a source that cannot be read is reported in
        // the same way as a failed export.
        const MediaAsset asset = MediaExport::loadAsset(QUrl::fromLocalFile(source));
        MediaExport::exportAsset(
            asset,
            preset,
            { output, QFileInfo(output).fileName(), type },
            range,
            [&](double p) {
                result.progress.push_back(p);
                // The first report is 0, so the cancel waits for a value above it, when the export
                // is really under way.
                if (cancelOnFirstProgress && p > 0 && cancellation) {
                    cancellation->cancel();
                }
            },
            cancellation ? cancellation->token() : foundation::CancellationToken());
    } catch (const ActionError &error) {
        result.error = error;
    }
    return result;
}

// Gives the codec of the first stream of that type, or an empty string when there is none, which
// matches no expected name.
QString codecOf(const QString &path, const QString &type)
{
    const auto streams = test::probeStreams(test::probeMedia(path), type);
    return streams.isEmpty() ? QString() : streams.first().value(QStringLiteral("codec_name")).toString();
}

// The first picture of a movie as 8-bit gray, as the ffmpeg tool decodes it
// (turned upright, as it does by default).
QByteArray firstFrameGray(const test::TempDir &dir, const QString &movie, const QString &name)
{
    const QString raw = dir.filePath(name);
    // An empty result makes the size check in the calling test stop before any pixel is compared.
    if (!test::makeMedia(raw,
                         { QStringLiteral("-i"),
                           movie,
                           QStringLiteral("-frames:v"),
                           QStringLiteral("1"),
                           QStringLiteral("-f"),
                           QStringLiteral("rawvideo"),
                           QStringLiteral("-pix_fmt"),
                           QStringLiteral("gray") })) {
        return {};
    }
    return test::readAll(raw);
}

} // namespace

TEST(MediaExport, ContainersGetTheirMuxerBrandAndFastStart)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 0.5, QStringLiteral("64x48"), h264Aac));
    // A brand is four characters long, so the shorter ones are filled up with spaces that belong
    // to the comparison.
    const QList<std::pair<MediaFileType, QString>> cases {
        { MediaFileType::mpeg4(), QStringLiteral("isom") },
        { MediaFileType::quickTimeMovie(), QStringLiteral("qt  ") },
        { MediaFileType::appleM4V(), QStringLiteral("M4V ") },
    };
    for (const auto &[type, brand] : cases) {
        // The name has no extension, so the container can only come from the type passed in. The
        // brand keeps the three names apart.
        const QString out = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(type.muxer()) + brand.trimmed());
        const Exported exported = exportClip(clip, ExportPreset::passthrough, out, type);
        ASSERT_FALSE(exported.error) << exported.error->what();
        EXPECT_EQ(test::probeBrand(out), brand);
        const QStringList boxes = test::topLevelBoxes(out);
        // Asserted first because indexOf gives -1 for a missing box, and a missing moov would then
        // count as coming before mdat.
        ASSERT_TRUE(boxes.contains(u"moov") && boxes.contains(u"mdat")) << boxes.join(u' ').toStdString();
        // With the index ahead of the media data, a player can start before it has the whole file.
        EXPECT_LT(boxes.indexOf(u"moov"), boxes.indexOf(u"mdat")) << "fast start";
        // Stream copy: the very same video packets.
        EXPECT_EQ(test::packetSizes(out, QStringLiteral("v:0")), test::packetSizes(clip, QStringLiteral("v:0")));
    }
}

// An H.264 source has to stay H.264 and an HEVC source HEVC, while PCM and Opus sound both become
// AAC.
TEST(MediaExport, HighestQualityReencodesInTheSourcesFamily)
{
    test::TempDir dir;
    const QString h264 = dir.filePath(QStringLiteral("h264.mov"));
    const QString hevc = dir.filePath(QStringLiteral("hevc.mkv"));
    // A CRF of 40 gives a coarse H.264 source, and the x265 parameter only keeps the encoder's log
    // quiet.
    ASSERT_TRUE(test::makeMovies(
        0.5,
        QStringLiteral("64x48"),
        { { h264, h264Pcm + QStringList { QStringLiteral("-crf"), QStringLiteral("40") } },
          { hevc,
            codecs("libx265", "libopus")
                + QStringList { QStringLiteral("-x265-params"), QStringLiteral("log-level=error") } } }));

    const QString fromH264 = dir.filePath(QStringLiteral("a.mp4"));
    ASSERT_FALSE(exportClip(h264, ExportPreset::highestQuality, fromH264, MediaFileType::mpeg4()).error);
    EXPECT_EQ(codecOf(fromH264, QStringLiteral("video")), u"h264");
    EXPECT_EQ(codecOf(fromH264, QStringLiteral("audio")), u"aac");
    // The codec is the same on both sides, so different packet sizes are what tells encoding from
    // copying here.
    EXPECT_NE(test::packetSizes(fromH264, QStringLiteral("v:0")), test::packetSizes(h264, QStringLiteral("v:0")));
    EXPECT_NEAR(test::probeDuration(fromH264), 0.5, 0.1);

    const QString fromHevc = dir.filePath(QStringLiteral("b.mov"));
    ASSERT_FALSE(exportClip(hevc, ExportPreset::highestQuality, fromHevc, MediaFileType::quickTimeMovie()).error);
    const auto video = test::probeStreams(test::probeMedia(fromHevc), QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video.first().value(QStringLiteral("codec_name")).toString(), u"hevc");
    // HEVC in MP4 and MOV can be tagged hvc1 or hev1, and Apple's players expect hvc1.
    EXPECT_EQ(video.first().value(QStringLiteral("codec_tag_string")).toString(), u"hvc1");
    EXPECT_EQ(codecOf(fromHevc, QStringLiteral("audio")), u"aac");
}

// A phone-like movie stores its picture lying down with a rotation beside it. Copying must carry
// that rotation over, while re-encoding turns the pixels and drops it.
TEST(MediaExport, RotationIsKeptByCopyAndAppliedByReencoding)
{
    test::TempDir dir;
    const QString stored = dir.filePath(QStringLiteral("stored.mp4"));
    ASSERT_TRUE(test::makeMovie(stored, 0.4, QStringLiteral("64x48"), h264Aac));
    const QString portrait = dir.filePath(QStringLiteral("portrait.mp4"));
    ASSERT_TRUE(test::rotateMovie(stored, portrait, 90));
    const int rotation = test::probeRotation(portrait);
    // The sign of the angle is taken as probed. It must not be 0, or the comparison with the copy
    // would pass without any rotation.
    ASSERT_NE(rotation, 0);

    const QString copied = dir.filePath(QStringLiteral("copied.mov"));
    ASSERT_FALSE(exportClip(portrait, ExportPreset::passthrough, copied, MediaFileType::quickTimeMovie()).error);
    EXPECT_EQ(test::probeRotation(copied), rotation);

    const QString upright = dir.filePath(QStringLiteral("upright.mp4"));
    ASSERT_FALSE(exportClip(portrait, ExportPreset::highestQuality, upright, MediaFileType::mpeg4()).error);
    // If the pixels were turned and the rotation stayed as well, players would turn the picture
    // twice.
    EXPECT_EQ(test::probeRotation(upright), 0);
    const auto video = test::probeStreams(test::probeMedia(upright), QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    // The stored 64x48 picture becomes 48x64 once it is upright.
    EXPECT_EQ(video.first().value(QStringLiteral("width")).toInt(), 48);
    EXPECT_EQ(video.first().value(QStringLiteral("height")).toInt(), 64);

    // Turned the same way the ffmpeg tool turns it for display.
    const QByteArray shown = firstFrameGray(dir, portrait, QStringLiteral("shown.gray"));
    const QByteArray ours = firstFrameGray(dir, upright, QStringLiteral("ours.gray"));
    // Gray takes one byte per pixel, so a frame is 48 × 64 = 3072 bytes. Equal sizes also keep the
    // loop below within both arrays.
    ASSERT_EQ(shown.size(), 48 * 64);
    ASSERT_EQ(ours.size(), shown.size());
    double difference = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Plain char may be signed: 200 against 100 would then read as -56 against 100 and give
        // 156 instead of 100.
        difference += std::abs(static_cast<unsigned char>(shown[i]) - static_cast<unsigned char>(ours[i]));
    }
    // The mean difference is on a scale of 0 to 255. Exact equality cannot be asked for, since the
    // export encodes the picture again with loss.
    EXPECT_LT(difference / static_cast<double>(shown.size()), 12.0);
}

TEST(MediaExport, FixedSizePresetsFitTheirBoxWithoutEnlarging)
{
    struct Case {
        const char *size;
        int width;
        int height;
    };
    // 800x600 shrinks by 0.8 to 640x480. For the upright 600x800 the box turns as well, giving
    // 480x640 and not 360x480. 320x240 already fits and keeps its size.
    const QList<Case> cases { { "800x600", 640, 480 }, { "600x800", 480, 640 }, { "320x240", 320, 240 } };
    test::TempDir dir;
    QList<test::MediaOutput> sources;
    for (const Case &c : cases) {
        // The scale filter wants 800:600 where the case says 800x600. It also adjusts the pixel
        // shape to keep the old proportions, so setsar=1 makes the pixels square again and the
        // size alone decides the shape.
        sources.append(
            { dir.filePath(QString::fromLatin1(c.size) + QStringLiteral(".mov")),
              QStringList { QStringLiteral("-vf"),
                            QStringLiteral("scale=%1,setsar=1").arg(QString::fromLatin1(c.size).replace(u'x', u':')) }
                  + h264Aac });
    }
    ASSERT_TRUE(test::makeMovies(0.2, QStringLiteral("800x800"), sources));
    for (const Case &c : cases) {
        const QString source = dir.filePath(QString::fromLatin1(c.size) + QStringLiteral(".mov"));
        const QString out = dir.filePath(QString::fromLatin1(c.size) + QStringLiteral(".mp4"));
        ASSERT_FALSE(exportClip(source, ExportPreset::h264_640x480, out, MediaFileType::mpeg4()).error) << c.size;
        const auto video = test::probeStreams(test::probeMedia(out), QStringLiteral("video"));
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(video.first().value(QStringLiteral("width")).toInt(), c.width) << c.size;
        EXPECT_EQ(video.first().value(QStringLiteral("height")).toInt(), c.height) << c.size;
    }
}

// The range is a start and a length: 0.5 and 1.0 mean 0.5 s to 1.5 s, not 0.5 s to 1 s.
TEST(MediaExport, TimeRangeKeepsOnlyThatSpan)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    const QString source = dir.filePath(QStringLiteral("copyable.mov"));
    // The second source gets a key frame at least every 10 frames, which limits how far back a
    // stream copy has to reach.
    ASSERT_TRUE(test::makeMovies(
        2.0,
        QStringLiteral("64x48"),
        { { clip, h264Pcm }, { source, h264Aac + QStringList { QStringLiteral("-g"), QStringLiteral("10") } } }));
    const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
    ASSERT_FALSE(
        exportClip(clip, ExportPreset::highestQuality, cut, MediaFileType::mpeg4(), TimeRange { 0.5, 1.0 }).error);
    const auto video = test::probeStreams(test::probeMedia(cut), QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    // At 25 frames a second, one second is exactly 25 frames. Re-encoding can start on any frame,
    // so no extra ones are allowed.
    EXPECT_EQ(video.first().value(QStringLiteral("nb_frames")).toString().toInt(), 25);
    EXPECT_NEAR(test::probeDuration(cut), 1.0, 0.06);

    // Copying starts at the key frame at or before the start.
    const QString copied = dir.filePath(QStringLiteral("copied.mp4"));
    ASSERT_FALSE(
        exportClip(source, ExportPreset::passthrough, copied, MediaFileType::mpeg4(), TimeRange { 0.5, 1.0 }).error);
    const int frames = test::probeStreams(test::probeMedia(copied), QStringLiteral("video"))
                           .first()
                           .value(QStringLiteral("nb_frames"))
                           .toString()
                           .toInt();
    // The 25 frames asked for may be joined by those since the last key frame, fewer than 10, and
    // the upper limit leaves a little room beyond that.
    EXPECT_GE(frames, 25);
    EXPECT_LE(frames, 36);
}

TEST(MediaExport, ProgressOnlyGrowsAndEndsWithOneCompletion)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 1.0, QStringLiteral("64x48"), h264Pcm));
    const Exported exported = exportClip(
        clip, ExportPreset::highestQuality, dir.filePath(QStringLiteral("out.mp4")), MediaFileType::mpeg4());
    ASSERT_FALSE(exported.error);
    // Asks for at least one report between the first 0 and the final 1. It also makes front and
    // back valid to call.
    ASSERT_GE(exported.progress.size(), 3u);
    EXPECT_EQ(exported.progress.front(), 0.0);
    EXPECT_TRUE(test::isMonotone(exported.progress));
    EXPECT_EQ(exported.progress.back(), 1.0);
    // A growing series could still repeat its last value, so the completion is counted separately.
    EXPECT_EQ(std::count(exported.progress.begin(), exported.progress.end(), 1.0), 1);
}

// Each refusal has its own error: a failed export for a codec the container cannot hold, and an
// unavailable encoder for a preset that does not fit the container or the source.
TEST(MediaExport, PresetAndContainerMustMatch)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    const QString silent = dir.filePath(QStringLiteral("silent.mov"));
    const QString prores = dir.filePath(QStringLiteral("prores.mov"));
    // The three sources are an ordinary movie, one without sound, and one whose ProRes video
    // cannot go into MP4.
    ASSERT_TRUE(
        test::makeMovies(0.4,
                         QStringLiteral("64x48"),
                         { { clip, h264Aac },
                           { silent, { QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-an") } },
                           { prores, codecs("prores_ks", "pcm_s16le") } }));

    // Stream copy of codecs MP4 cannot hold fails as the export.
    EXPECT_EQ(
        exportClip(prores, ExportPreset::passthrough, dir.filePath(QStringLiteral("p.mp4")), MediaFileType::mpeg4())
            .error,
        ActionError::failed(QStringLiteral("export")));

    const QString wrongType = dir.filePath(QStringLiteral("sound.mp4"));
    // The audio preset accepts only its own container. The error names the type that was asked for
    // by its identifier.
    EXPECT_EQ(exportClip(clip, ExportPreset::appleM4A, wrongType, MediaFileType::mpeg4()).error,
              ActionError::encoderUnavailable(QStringLiteral("public.mpeg-4")));
    // The mismatch must not leave a file behind under the output name.
    EXPECT_FALSE(QFileInfo::exists(wrongType));

    // Here the container is right but the movie has no sound to encode, so the error names the
    // preset instead.
    EXPECT_EQ(
        exportClip(silent, ExportPreset::appleM4A, dir.filePath(QStringLiteral("s.m4a")), MediaFileType::appleM4A())
            .error,
        ActionError::encoderUnavailable(QStringLiteral("AppleM4A")));

    const QString sound = dir.filePath(QStringLiteral("sound.m4a"));
    ASSERT_FALSE(exportClip(clip, ExportPreset::appleM4A, sound, MediaFileType::appleM4A()).error);
    const QJsonObject probe = test::probeMedia(sound);
    // The source has a picture, which the audio preset has to leave out.
    EXPECT_TRUE(test::probeStreams(probe, QStringLiteral("video")).isEmpty());
    EXPECT_EQ(codecOf(sound, QStringLiteral("audio")), u"aac");
    EXPECT_EQ(test::probeBrand(sound), u"M4A ");
}

TEST(MediaExport, CancellationStopsTheExport)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 2.0, QStringLiteral("64x48"), h264Pcm));
    foundation::CancellationSource source;
    // Cancels from inside the progress callback, on the thread that makes the report, so no timing
    // is involved.
    const Exported exported = exportClip(clip,
                                         ExportPreset::highestQuality,
                                         dir.filePath(QStringLiteral("out.mp4")),
                                         MediaFileType::mpeg4(),
                                         std::nullopt,
                                         &source,
                                         true);
    EXPECT_EQ(exported.error, ActionError::cancelled());
    // The cancel came from a progress report, so the list holds at least one value. A final 1
    // would claim that the export was completed.
    EXPECT_NE(exported.progress.back(), 1.0);
}

TEST(MediaExport, NeverWritesThroughAnExistingNameOrLink)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 0.4, QStringLiteral("64x48"), h264Aac));
    // Its content is compared at the end, which shows whether anything was written through the
    // link.
    const QString victim = dir.write(QStringLiteral("victim.txt"), "precious");
    const QString link = dir.filePath(QStringLiteral(".ostrel-planted.mp4"));
    ASSERT_TRUE(QFile::link(victim, link));
    // The output name is taken by a link, and the export must refuse it instead of following or
    // replacing it. The error carries the file name given with the output.
    EXPECT_EQ(exportClip(clip, ExportPreset::passthrough, link, MediaFileType::mpeg4()).error,
              ActionError::cannotWrite(QStringLiteral(".ostrel-planted.mp4")));
    EXPECT_EQ(test::readAll(victim), "precious");
}
