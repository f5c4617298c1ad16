/*
 * Checks moving videos from one container to another: which inputs are accepted, when the streams
 * are copied and when they are encoded again, and what is left in the folder after a name clash, a
 * bad file, a failed copy or a cancel. accepts() is tested on made-up paths; the other tests run
 * files in a temporary folder through test::runAction, then probe the outputs and compare the
 * listing. An export function passed to the action lets one test make the copy fail and watch what
 * is tried next.
 */
#include "mediatesting.h"

#include "media/videoconvertaction.h"
#include "media/videoformat.h"

#include "support/mediafixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;
using actions::ActionInput;
using actions::FileKind;

namespace {

// H.264 and AAC can both be stored in an MP4, so a movie made with these arguments can be
// converted by copying its packets.
const QStringList h264Aac {
    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac")
};
// The PCM sound is there to rule out a plain copy: the test for MOV and M4V expects it to come out
// as AAC.
const QStringList h264Pcm {
    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")
};

// Gives one kind for each URL, in the same order, so the files under /media need not exist. Names
// that end in .wav are audio, all others video.
ActionInput movies(const QStringList &names)
{
    QList<QUrl> urls;
    QList<FileKind> kinds;
    for (const QString &name : names) {
        urls.append(QUrl::fromLocalFile(QStringLiteral("/media/") + name));
        kinds.append(name.endsWith(u".wav") ? FileKind::audio : FileKind::video);
    }
    return ActionInput(urls, kinds);
}

// Hidden files are in this list too, whatever the name says, so a forgotten hidden partial file
// makes a comparison fail.
QStringList visibleFiles(const QString &folder)
{
    return test::folderEntries(folder);
}

} // namespace

TEST(VideoConvert, PetalsAreOfferedForMoviesNotYetInTheirContainer)
{
    const VideoConvertAction mp4(VideoFormat::mp4());
    const VideoConvertAction mov(VideoFormat::mov());
    const VideoConvertAction m4v(VideoFormat::m4v());
    struct Case {
        QStringList names;
        bool mp4;
        bool mov;
        bool m4v;
    };
    // An input is accepted when all its files are videos and at least one is not yet in the target
    // container. So a.mp4 with b.mov suits MP4 because of b.mov, and MOV because of a.mp4.
    // Upper-case extensions count as the same container, MP4 and M4V count as different ones, and
    // one sound file or an empty input rules out all three.
    const QList<Case> cases {
        { { QStringLiteral("a.mp4"), QStringLiteral("b.mp4") }, false, true, true },
        { { QStringLiteral("a.mp4"), QStringLiteral("b.mov") }, true, true, true },
        { { QStringLiteral("CLIP.MP4") }, false, true, true },
        { { QStringLiteral("a.m4v") }, true, true, false },
        { { QStringLiteral("a.mov"), QStringLiteral("tone.wav") }, false, false, false },
        { {}, false, false, false },
    };
    for (const Case &c : cases) {
        const ActionInput input = movies(c.names);
        EXPECT_EQ(mp4.accepts(input), c.mp4) << c.names.join(u' ').toStdString();
        EXPECT_EQ(mov.accepts(input), c.mov) << c.names.join(u' ').toStdString();
        EXPECT_EQ(m4v.accepts(input), c.m4v) << c.names.join(u' ').toStdString();
    }
}

TEST(VideoConvert, SkipsFilesAlreadyInTheContainerAndCopiesWhatItCan)
{
    test::TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a.mp4"));
    const QString b = dir.filePath(QStringLiteral("b.mov"));
    ASSERT_TRUE(test::makeMovies(0.4, QStringLiteral("64x48"), { { a, h264Aac }, { b, h264Aac } }));

    const test::ActionRun run = test::runAction(VideoConvertAction(VideoFormat::mp4()), { a, b });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    ASSERT_EQ(run.result->outputs.size(), 1);
    const QString out = run.result->outputs.first().toLocalFile();
    EXPECT_EQ(QFileInfo(out).fileName(), u"b.mp4");
    // Skipping a.mp4 is silent: neither a note nor an output tells of it.
    EXPECT_FALSE(run.result->noteKey);
    // Passthrough: the same packets, in an MP4.
    EXPECT_EQ(test::packetSizes(out, QStringLiteral("v:0")), test::packetSizes(b, QStringLiteral("v:0")));
    // The sound is compared on its own, because it could be encoded again while the picture is
    // copied.
    EXPECT_EQ(test::packetSizes(out, QStringLiteral("a:0")), test::packetSizes(b, QStringLiteral("a:0")));
    // The skipped file reports nothing: the bar runs from 1/2 to 2/2.
    ASSERT_FALSE(run.progress.empty());
    EXPECT_GE(run.progress.front(), 0.5);
    EXPECT_EQ(run.progress.back(), 1.0);
    EXPECT_TRUE(test::isMonotone(run.progress));
    EXPECT_EQ(visibleFiles(dir.path()),
              (QStringList { QStringLiteral("a.mp4"), QStringLiteral("b.mov"), QStringLiteral("b.mp4") }));
}

TEST(VideoConvert, ReencodesWhatCannotBeCopiedIntoMovAndM4V)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mkv"));
    ASSERT_TRUE(test::makeMovie(clip, 0.4, QStringLiteral("64x48"), h264Pcm));
    // The two outputs differ in their extension, so one clip can serve both formats without a
    // numbered name.
    for (const VideoFormat &format : { VideoFormat::mov(), VideoFormat::m4v() }) {
        const test::ActionRun run = test::runAction(VideoConvertAction(format), { clip });
        ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs.first().toLocalFile();
        EXPECT_EQ(QFileInfo(out).fileName(), QStringLiteral("clip.") + format.ext);
        const QJsonObject probe = test::probeMedia(out);
        EXPECT_EQ(
            test::probeStreams(probe, QStringLiteral("video")).first().value(QStringLiteral("codec_name")).toString(),
            u"h264");
        EXPECT_EQ(
            test::probeStreams(probe, QStringLiteral("audio")).first().value(QStringLiteral("codec_name")).toString(),
            u"aac");
        // The major brand tells the containers apart, which the codecs cannot do, as they are the
        // same in both. It is four characters long, so the trailing spaces in "qt  " and "M4V "
        // belong to the value.
        EXPECT_EQ(probe.value(QStringLiteral("format"))
                      .toObject()
                      .value(QStringLiteral("tags"))
                      .toObject()
                      .value(QStringLiteral("major_brand"))
                      .toString(),
                  format == VideoFormat::mov() ? QStringLiteral("qt  ") : QStringLiteral("M4V "));
    }
}

TEST(VideoConvert, EveryFileAlreadyInTheContainerIsNothingToDo)
{
    test::TempDir dir;
    // Neither file holds a movie. The run can end with nothingToDo only if the names decide before
    // anything is opened; reading them would give another error.
    const QString a = dir.write(QStringLiteral("a.mp4"), "not opened");
    const QString b = dir.write(QStringLiteral("CLIP.MP4"), "not opened");
    const test::ActionRun run = test::runAction(VideoConvertAction(VideoFormat::mp4()), { a, b });
    EXPECT_EQ(run.actionError(), ActionError::nothingToDo());
}

TEST(VideoConvert, ATakenNameGetsANumberAndTheOldFileStays)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 0.4, QStringLiteral("64x48"), h264Aac));
    // Takes the name that the output would get first. The text is compared at the end, because a
    // listing alone could not tell an overwritten file from an untouched one.
    dir.write(QStringLiteral("clip.mp4"), "mine");
    const test::ActionRun run = test::runAction(VideoConvertAction(VideoFormat::mp4()), { clip });
    ASSERT_TRUE(run.result);
    EXPECT_EQ(QFileInfo(run.result->outputs.first().toLocalFile()).fileName(), u"clip 2.mp4");
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("clip.mp4"))), "mine");
}

TEST(VideoConvert, AnUnreadableFileEndsTheRunAndEarlierOutputsStay)
{
    test::TempDir dir;
    const QString good = dir.filePath(QStringLiteral("a.mov"));
    ASSERT_TRUE(test::makeMovie(good, 0.4, QStringLiteral("64x48"), h264Aac));
    const QString bad = dir.write(QStringLiteral("b.mov"), QByteArray(2048, '\x7f'));
    // The good file comes first, so its output exists by the time the bad one fails.
    const test::ActionRun run = test::runAction(VideoConvertAction(VideoFormat::mp4()), { good, bad });
    // The error carries the bare file name, not the path. As the run ended with an exception,
    // `result` is empty, and a.mp4 can only be found through the folder.
    EXPECT_EQ(run.actionError(), ActionError::cannotRead(QStringLiteral("b.mov")));
    EXPECT_EQ(visibleFiles(dir.path()),
              (QStringList { QStringLiteral("a.mov"), QStringLiteral("a.mp4"), QStringLiteral("b.mov") }));
}

TEST(VideoConvert, AFailedCopyIsReencodedButACancelledOneIsNot)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 0.4, QStringLiteral("64x48"), h264Aac));

    struct Case {
        const char *name;
        ActionError copyFailure;
        bool reencoded;
    };
    // Both kinds of failure have to lead to a second attempt, while a cancellation has to end the
    // run.
    const QList<Case> cases {
        { "failed copy", ActionError::failed(QStringLiteral("export")), true },
        { "cannot copy", ActionError::encoderUnavailable(QStringLiteral("Passthrough")), true },
        { "cancelled copy", ActionError::cancelled(), false },
    };
    for (const Case &c : cases) {
        QList<ExportPreset> presets;
        const VideoConvertAction action(VideoFormat::mp4(),
                                        [&](const MediaAsset &asset,
                                            ExportPreset preset,
                                            const ExportDestination &destination,
                                            const std::optional<TimeRange> &range,
                                            const MediaExport::Progress &progress,
                                            const foundation::CancellationToken &token) {
                                            presets.append(preset);
                                            // Only the copy is faked. A second attempt goes to the
                                            // real exporter, so that its output can be probed.
                                            if (preset == ExportPreset::passthrough) {
                                                // Puts the bar near its end before the failure. If
                                                // the second attempt then reported from 0 again, the
                                                // isMonotone check below would fail.
                                                progress(0.9);
                                                // The copy got far before it failed.
                                                QFile partial(destination.path);
                                                // Leaves a half-written file at the destination: a
                                                // second attempt has to cope with it, and the
                                                // cancelled run has to clear it away.
                                                partial.open(QIODevice::WriteOnly);
                                                partial.write("partial");
                                                partial.close();
                                                throw c.copyFailure;
                                            }
                                            MediaExport::exportAsset(
                                                asset, preset, destination, range, progress, token);
                                        });
        const test::ActionRun run = test::runAction(action, { clip });
        if (c.reencoded) {
            ASSERT_TRUE(run.result) << c.name;
            // Exactly two attempts are expected, the copy first and then one new encoding.
            EXPECT_EQ(presets, (QList<ExportPreset> { ExportPreset::passthrough, ExportPreset::highestQuality }))
                << c.name;
            EXPECT_EQ(
                test::probeStreams(test::probeMedia(run.result->outputs.first().toLocalFile()), QStringLiteral("video"))
                    .size(),
                1);
            EXPECT_TRUE(test::isMonotone(run.progress)) << c.name;
            EXPECT_EQ(run.progress.back(), 1.0);
            // Removed so that the listing after the branches is the same for all cases and the
            // next one finds its name free.
            QFile::remove(run.result->outputs.first().toLocalFile());
        } else {
            EXPECT_TRUE(run.cancelled()) << c.name;
            // A second entry here would mean that a cancelled copy was taken for a failed one and
            // the export went on.
            EXPECT_EQ(presets, QList<ExportPreset> { ExportPreset::passthrough }) << c.name;
        }
        EXPECT_EQ(visibleFiles(dir.path()), QStringList { QStringLiteral("clip.mov") }) << c.name;
    }
}

TEST(VideoConvert, CancellingDuringAnExportLeavesNothing)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 2.0, QStringLiteral("64x48"), h264Pcm));
    foundation::CancellationSource source;
    const test::ActionRun run
        = test::runAction(VideoConvertAction(VideoFormat::mp4()), { clip }, {}, &source, [&](double p) {
              // Cancels from within a report, while the export is still under way. This needs a
              // report between 0.1 and the end, and a longer clip gives more room for one.
              if (p > 0.1) {
                  source.cancel();
              }
          });
    EXPECT_TRUE(run.cancelled());
    // Neither a partial output nor a hidden scratch file may remain beside the source.
    EXPECT_EQ(visibleFiles(dir.path()), QStringList { QStringLiteral("clip.mov") });
}
