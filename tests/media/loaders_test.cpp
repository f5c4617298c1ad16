#include "mediatesting.h"

#include "media/mediaexport.h"

#include "support/mediafixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;

namespace {

const QStringList h264Aac {
    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac")
};

std::optional<ActionError> loadError(const QString &path)
{
    try {
        MediaExport::loadAsset(QUrl::fromLocalFile(path));
    } catch (const ActionError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(MediaLoaders, ReadDurationTracksAndSize)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 1.0, QStringLiteral("64x48"), h264Aac));

    const MediaAsset asset = MediaExport::loadAsset(QUrl::fromLocalFile(clip));
    EXPECT_EQ(asset.fileName, u"clip.mov");
    EXPECT_NEAR(MediaExport::durationSeconds(asset), 1.0, 0.05);
    ASSERT_EQ(asset.tracks.size(), 2);
    const auto video = MediaExport::firstVideoTrack(asset);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, fourCC("avc1"));
    EXPECT_EQ(MediaExport::displaySize(asset), QSizeF(64, 48));
    EXPECT_TRUE(MediaExport::canPassThrough(asset));
}

TEST(MediaLoaders, QuarterTurnedRecordingReportsItsShownSize)
{
    test::TempDir dir;
    const QString stored = dir.filePath(QStringLiteral("stored.mp4"));
    ASSERT_TRUE(test::makeMovie(stored, 0.4, QStringLiteral("64x48"), h264Aac));
    const QString clip = dir.filePath(QStringLiteral("portrait.mp4"));
    ASSERT_TRUE(test::rotateMovie(stored, clip, 90));
    const MediaAsset asset = MediaExport::loadAsset(QUrl::fromLocalFile(clip));
    EXPECT_EQ(MediaExport::firstVideoTrack(asset)->naturalSize, QSizeF(64, 48));
    EXPECT_EQ(MediaExport::displaySize(asset), QSizeF(48, 64));
}

TEST(MediaLoaders, SoundOnlyFileHasNoVideoTrack)
{
    test::TempDir dir;
    const QString sound = dir.filePath(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(test::makeSound(sound, 0.5, 44100, 1, { QStringLiteral("-c:a"), QStringLiteral("aac") }));
    const MediaAsset asset = MediaExport::loadAsset(QUrl::fromLocalFile(sound));
    EXPECT_FALSE(MediaExport::firstVideoTrack(asset));
    EXPECT_EQ(MediaExport::displaySize(asset), QSizeF(0, 0));
}

TEST(MediaLoaders, UnknownDurationIsZero)
{
    MediaAsset asset;
    EXPECT_EQ(MediaExport::durationSeconds(asset), 0.0);
    asset.duration = std::numeric_limits<double>::infinity();
    EXPECT_EQ(MediaExport::durationSeconds(asset), 0.0);
}

TEST(MediaLoaders, PassThroughDependsOnEveryAudioAndVideoCodec)
{
    struct Case {
        const char *name;
        QStringList arguments;
        bool passes;
    };
    const auto codecs = [](const char *video, const char *audio) {
        return QStringList {
            QStringLiteral("-c:v"), QString::fromLatin1(video), QStringLiteral("-c:a"), QString::fromLatin1(audio)
        };
    };
    const QList<Case> cases {
        { "h264-aac.mp4", codecs("libx264", "aac"), true },
        { "hevc-aac.mp4",
          codecs("libx265", "aac") + QStringList { QStringLiteral("-x265-params"), QStringLiteral("log-level=error") },
          true },
        { "mpeg4-mp3.avi", codecs("mpeg4", "libmp3lame"), true },
        { "h264-ac3.mp4", codecs("libx264", "ac3"), true },
        { "prores-pcm.mov", codecs("prores_ks", "pcm_s16le"), false },
        { "h264-pcm.mov", codecs("libx264", "pcm_s16le"), false },
        { "h264-opus.mkv", codecs("libx264", "libopus"), false },
    };
    test::TempDir dir;
    QList<test::MediaOutput> outputs;
    for (const Case &c : cases) {
        outputs.append({ dir.filePath(QString::fromLatin1(c.name)), c.arguments });
    }
    ASSERT_TRUE(test::makeMovies(0.4, QStringLiteral("64x48"), outputs));
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        EXPECT_EQ(MediaExport::canPassThrough(MediaExport::loadAsset(QUrl::fromLocalFile(path))), c.passes) << c.name;
    }

    // A subtitle track is not looked at.
    const QString subtitles = dir.write(QStringLiteral("subs.srt"), "1\n00:00:00,000 --> 00:00:00,300\nHello\n\n");
    const QString withText = dir.filePath(QStringLiteral("with-text.mp4"));
    ASSERT_TRUE(test::makeMedia(withText,
                                { QStringLiteral("-i"),
                                  dir.filePath(QStringLiteral("h264-aac.mp4")),
                                  QStringLiteral("-i"),
                                  subtitles,
                                  QStringLiteral("-map"),
                                  QStringLiteral("0"),
                                  QStringLiteral("-map"),
                                  QStringLiteral("1"),
                                  QStringLiteral("-c:v"),
                                  QStringLiteral("copy"),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("copy"),
                                  QStringLiteral("-c:s"),
                                  QStringLiteral("mov_text") }));
    const MediaAsset asset = MediaExport::loadAsset(QUrl::fromLocalFile(withText));
    EXPECT_EQ(asset.tracks.size(), 3);
    EXPECT_TRUE(MediaExport::canPassThrough(asset));
}

TEST(MediaLoaders, RefuseWhatIsNotALocalMovieOrSound)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("seg.ts"));
    ASSERT_TRUE(test::makeMovie(clip, 0.4, QStringLiteral("64x48"), h264Aac));
    const QString picture = dir.filePath(QStringLiteral("picture.mov"));
    ASSERT_TRUE(test::makeMedia(picture,
                                { QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("testsrc2=size=64x48"),
                                  QStringLiteral("-frames:v"),
                                  QStringLiteral("1"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("image2"),
                                  QStringLiteral("-c:v"),
                                  QStringLiteral("png") }));
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QList<std::pair<QString, QString>> cases {
        { dir.write(QStringLiteral("noise.mp4"), QByteArray(4096, 'x')), QStringLiteral("noise.mp4") },
        { dir.write(QStringLiteral("empty.mov")), QStringLiteral("empty.mov") },
        { dir.mkdir(QStringLiteral("folder.mp4")), QStringLiteral("folder.mp4") },
        // Playlists and concat scripts would open other files or the network.
        { dir.write(QStringLiteral("list.m3u8"),
                    "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg.ts\n#EXTINF:1,\nhttp://127.0.0.1:9/x.ts\n"
                    "#EXT-X-ENDLIST\n"),
          QStringLiteral("list.m3u8") },
        { dir.write(QStringLiteral("concat.mp4"), "ffconcat version 1.0\nfile seg.ts\n"),
          QStringLiteral("concat.mp4") },
        // A picture is read by no accepted demuxer.
        { picture, QStringLiteral("picture.mov") },
        // A FIFO would block the reader forever.
        { fifo, QStringLiteral("pipe.mp4") },
    };
    for (const auto &[path, name] : cases) {
        const auto error = loadError(path);
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_EQ(*error, ActionError::cannotRead(name));
    }
    EXPECT_FALSE(loadError(clip)); // the segment itself is a fine movie
}
