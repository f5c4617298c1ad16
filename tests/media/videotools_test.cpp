/*
 * Runs the trim, extract-audio, convert-to-M4A and mute actions on short movies generated in a
 * temporary folder, then probes what was written: file name, container brand, duration, codecs,
 * packet sizes and rotation. Each test builds its sources from the codec argument lists below,
 * finds an action by its id and hands it to test::runAction, whose result, error and progress
 * reports are checked. Folder listings after failed or cancelled runs show which files stayed on
 * disk.
 */
#include "mediatesting.h"

#include "media/videoactions.h"

#include "localisation/l10n.h"
#include "support/mediafixtures.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;

namespace {

// Pairs each encoder name with its ffmpeg stream option: codecs("libx264", "aac") gives -c:v
// libx264 -c:a aac.
QStringList codecs(const char *video, const char *audio)
{
    return { QStringLiteral("-c:v"), QString::fromLatin1(video), QStringLiteral("-c:a"), QString::fromLatin1(audio) };
}

const QStringList h264Aac = codecs("libx264", "aac");
// PCM is the sound that the actions have to encode, since their outputs are expected to hold AAC.
const QStringList h264Pcm = codecs("libx264", "pcm_s16le");
// With -an ffmpeg writes no audio stream, so the movie has a picture only.
const QStringList silentH264 { QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-an") };

// Matches the id exactly. The fatal ASSERT macros need a function returning void, so an unknown id
// is recorded with ADD_FAILURE and null is returned.
actions::ActionPtr videoAction(const char *id)
{
    for (const actions::ActionPtr &action : VideoActions::all()) {
        if (action->id() == QString::fromLatin1(id)) {
            return action;
        }
    }
    ADD_FAILURE() << "no action " << id;
    return nullptr;
}

// Both times stay text, which lets the tests also pass values that are not numbers, such as "abc"
// or a null string.
actions::ActionOptions span(const QString &start, const QString &end)
{
    return { { QStringLiteral("start"), start }, { QStringLiteral("end"), end } };
}

// Collects codec_name from each stream of the given type, in the order probed. Comparing the list
// with a single name therefore checks the number of streams too, and an empty list means there is
// no such stream.
QStringList codecNames(const QString &path, const QString &type)
{
    QStringList names;
    for (const QJsonObject &stream : test::probeStreams(test::probeMedia(path), type)) {
        names.append(stream.value(QStringLiteral("codec_name")).toString());
    }
    return names;
}

// Looks the message up when a test runs, not during static initialisation, and keeps the expected
// error in step with the localised text.
QString badRange()
{
    return localisation::L10n::text(u"tool.trim.badRange");
}

} // namespace

// Cuts the middle second out of three two-second clips that differ in extension and sound codec,
// and checks how each output is named, packed and encoded.
TEST(TrimVideo, KeepsTheSpanInAContainerChosenByTheExtension)
{
    test::TempDir dir;
    struct Case {
        const char *source;
        QStringList codecs;
        const char *output;
        // A brand has four characters, so the shorter ones keep their padding spaces: "qt  ".
        const char *brand;
        // Chooses the tolerance for the length. A copied stream can only be cut between whole
        // packets, a re-encoded one much more closely.
        bool copied;
    };
    // CLIP.MP4 keeps its base name but gets a lower-case extension, a.m4v stays M4V, and b.mkv
    // moves to a .mov container.
    const QList<Case> cases {
        { "CLIP.MP4", h264Aac, "CLIP-trimmed.mp4", "isom", true },
        { "a.m4v", h264Aac, "a-trimmed.m4v", "M4V ", true },
        { "b.mkv", h264Pcm, "b-trimmed.mov", "qt  ", false }, // PCM cannot be copied: re-encoded
    };
    QList<test::MediaOutput> sources;
    for (const Case &c : cases) {
        // At most five frames lie between key frames. A copied picture has to begin at a key
        // frame, so with sparse ones the cut could land too far from 0.5 s for the tolerance.
        sources.append({ dir.filePath(QString::fromLatin1(c.source)),
                         c.codecs + QStringList { QStringLiteral("-g"), QStringLiteral("5") } });
    }
    ASSERT_TRUE(test::makeMovies(2.0, QStringLiteral("64x48"), sources));
    const actions::ActionPtr trim = videoAction("tools.video.trim");
    for (const Case &c : cases) {
        const QString source = dir.filePath(QString::fromLatin1(c.source));
        const test::ActionRun run = test::runAction(*trim, { source }, span(QStringLiteral("0.5"), QStringLiteral("1.5")));
        // Must be fatal, because the next line reads the result.
        ASSERT_TRUE(run.result) << c.source << actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs.first().toLocalFile();
        EXPECT_EQ(QFileInfo(out).fileName(), QString::fromLatin1(c.output));
        EXPECT_EQ(test::probeBrand(out), QString::fromLatin1(c.brand)) << c.source;
        // 1.5 - 0.5 leaves 1.0 s: copies may measure 0.75 to 1.25 s, the re-encoded clip 0.94 to
        // 1.06 s.
        EXPECT_NEAR(test::probeDuration(out), 1.0, c.copied ? 0.25 : 0.06) << c.source;
        EXPECT_EQ(codecNames(out, QStringLiteral("audio")), QStringList { QStringLiteral("aac") }) << c.source;
        EXPECT_TRUE(test::isMonotone(run.progress));
        // Compared exactly: the last report has to be 1.0, not a value close to it.
        EXPECT_EQ(run.progress.back(), 1.0);
    }
}

// Three bad ranges must all end in the same badRange error. After that, two odd but accepted
// ranges are run on the first clip.
TEST(TrimVideo, RangesOutsideTheClipFailBeforeWriting)
{
    test::TempDir dir;
    const QString first = dir.filePath(QStringLiteral("first.mp4"));
    const QString shorter = dir.filePath(QStringLiteral("short.mp4"));
    const QString live = dir.filePath(QStringLiteral("live.mkv"));
    ASSERT_TRUE(test::makeMovie(first, 2.0, QStringLiteral("64x48"), h264Aac));
    ASSERT_TRUE(test::makeMovie(shorter, 1.0, QStringLiteral("64x48"), h264Aac));
    // Written as a live stream: the file does not say how long it is.
    ASSERT_TRUE(test::makeMovie(
        live, 1.0, QStringLiteral("64x48"), h264Aac + QStringList { QStringLiteral("-live"), QStringLiteral("1") }));
    // This file is never created. Getting badRange for it, and not a read error, shows that the
    // order of start and end is checked before the file is touched.
    const QString missing = dir.filePath(QStringLiteral("never-opened.mp4"));
    const actions::ActionPtr trim = videoAction("tools.video.trim");

    struct Case {
        const char *name;
        QStringList files;
        actions::ActionOptions options;
    };
    // In the second case 1.5 lies inside the 2 s clip, which is trimmed, but past the end of the 1
    // s clip, which then fails the run. In the third the span itself is in order, and only the
    // missing length makes it fail.
    const QList<Case> cases {
        { "end before start: nothing is opened", { missing }, span(QStringLiteral("40"), QStringLiteral("30")) },
        { "start past the second clip's end", { first, shorter }, span(QStringLiteral("1.5"), QStringLiteral("30")) },
        { "unknown length", { live }, span(QStringLiteral("0"), QStringLiteral("30")) },
    };
    for (const Case &c : cases) {
        const test::ActionRun run = test::runAction(*trim, c.files, c.options);
        EXPECT_EQ(run.actionError(), ActionError::failed(badRange())) << c.name;
    }
    // The first file of the failed drop keeps its output; nothing else was written.
    EXPECT_EQ(test::folderEntries(dir.path()),
              (QStringList { QStringLiteral("first-trimmed.mp4"),
                             QStringLiteral("first.mp4"),
                             QStringLiteral("live.mkv"),
                             QStringLiteral("short.mp4") }));

    // Texts that are not numbers count as the defaults, 0 and 30: the whole clip.
    QFile::remove(dir.filePath(QStringLiteral("first-trimmed.mp4")));
    // Neither "abc" nor the null string is a number. The default end of 30 lies beyond the clip,
    // so it is cut back to the clip's 2 s.
    const test::ActionRun whole = test::runAction(*trim, { first }, span(QStringLiteral("abc"), QString()));
    ASSERT_TRUE(whole.result) << actions::describeError(whole.error).toStdString();
    EXPECT_NEAR(test::probeDuration(whole.result->outputs.first().toLocalFile()), 2.0, 0.1);
    // A start before the clip's start is its start; the end stays where it was asked.
    const test::ActionRun early = test::runAction(*trim, { first }, span(QStringLiteral("-5"), QStringLiteral("1")));
    ASSERT_TRUE(early.result) << actions::describeError(early.error).toStdString();
    // From 0 to 1 is one second. Had the start of -5 been counted in, the span would be six
    // seconds long and the whole 2 s clip would come out.
    EXPECT_NEAR(test::probeDuration(early.result->outputs.first().toLocalFile()), 1.0, 0.25); // copied: whole packets
}

// Cancels a trim from inside its own progress callback and expects the folder to look as it did
// before the run.
TEST(TrimVideo, CancellingRemovesThePartialOutput)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::makeMovie(clip, 2.0, QStringLiteral("64x48"), h264Pcm));
    // Declared before the run because both the action and the progress callback use it while the
    // run lasts.
    foundation::CancellationSource cancellation;
    const test::ActionRun run = test::runAction(
        *videoAction("tools.video.trim"), { clip }, span(QStringLiteral("0"), QStringLiteral("2")), &cancellation, [&](double p) {
            // Waiting for more than 0.1 makes sure that work is under way. The condition stays
            // true for later reports, so cancel() may be called more than once.
            if (p > 0.1) {
                cancellation.cancel();
            }
        });
    EXPECT_TRUE(run.cancelled());
    // The listing covers the whole folder, so a temporary file left under another name would fail
    // here as well.
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("clip.mov") });
}

// One run over two movies, one with AAC and one with PCM sound, must give two M4A files that hold
// AAC and no picture. The same source then goes through the convert action for comparison.
TEST(ExtractAudio, WritesTheSoundAsM4AOnOneBar)
{
    test::TempDir dir;
    const QString talk = dir.filePath(QStringLiteral("talk.mp4"));
    const QString other = dir.filePath(QStringLiteral("other.mkv"));
    ASSERT_TRUE(test::makeMovies(1.0, QStringLiteral("64x48"), { { talk, h264Aac }, { other, h264Pcm } }));
    // Takes the name the first output would get. The action has to step aside to "talk 2.m4a", and
    // the content "mine" must survive.
    dir.write(QStringLiteral("talk.m4a"), "mine");

    const test::ActionRun run = test::runAction(*videoAction("tools.video.extractAudio"), { talk, other });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // Fatal, since both outputs are read by index below.
    ASSERT_EQ(run.result->outputs.size(), 2);
    EXPECT_EQ(run.result->outputs[0].fileName(), u"talk 2.m4a");
    EXPECT_EQ(run.result->outputs[1].fileName(), u"other.m4a");
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("talk.m4a"))), "mine");
    for (const QUrl &output : run.result->outputs) {
        const QString out = output.toLocalFile();
        EXPECT_EQ(codecNames(out, QStringLiteral("audio")), QStringList { QStringLiteral("aac") });
        EXPECT_TRUE(codecNames(out, QStringLiteral("video")).isEmpty());
        EXPECT_EQ(test::probeBrand(out), u"M4A ");
        EXPECT_NEAR(test::probeDuration(out), 1.0, 0.1);
    }
    // Two files share one bar: the first fills its half, the second the rest.
    EXPECT_TRUE(test::isMonotone(run.progress));
    // Some report must fall between 0.49 and 0.5, where the first of two equal shares ends. A bar
    // that jumped past the middle would fail.
    EXPECT_TRUE(std::any_of(run.progress.begin(), run.progress.end(), [](double p) { return p >= 0.49 && p <= 0.5; }));
    EXPECT_EQ(run.progress.back(), 1.0);

    // The convert petal writes the same file.
    const test::ActionRun converted = test::runAction(*videoAction("convert.video.m4a"), { other });
    ASSERT_TRUE(converted.result);
    const QString twin = converted.result->outputs.first().toLocalFile();
    // other.m4a exists from the run above, hence the number in the name.
    EXPECT_EQ(QFileInfo(twin).fileName(), u"other 2.m4a");
    // Equal packet sizes in the same order show that both actions encode the sound alike, without
    // comparing the files byte by byte.
    EXPECT_EQ(test::packetSizes(twin, QStringLiteral("a:0")),
              test::packetSizes(run.result->outputs[1].toLocalFile(), QStringLiteral("a:0")));
}

TEST(ExtractAudio, AMovieWithoutSoundFailsAndLeavesNothing)
{
    test::TempDir dir;
    const QString silent = dir.filePath(QStringLiteral("screen.mov"));
    ASSERT_TRUE(test::makeMovie(silent, 0.4, QStringLiteral("64x48"), silentH264));
    // Both ids are tried in the same folder, so the listing after the loop covers leftovers of
    // either.
    for (const char *id : { "tools.video.extractAudio", "convert.video.m4a" }) {
        const test::ActionRun run = test::runAction(*videoAction(id), { silent });
        EXPECT_EQ(run.actionError(), ActionError::failed(localisation::L10n::text(u"tool.extractAudio.none"))) << id;
    }
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("screen.mov") });
}

// Muting must drop the sound while leaving the picture packets and rotation as they were. A file
// with sound only has nothing to keep and must be refused.
TEST(MuteVideo, CopiesOnlyTheFirstVideoTrackWithItsRotation)
{
    test::TempDir dir;
    const QString stored = dir.filePath(QStringLiteral("stored.mov"));
    const QString m4v = dir.filePath(QStringLiteral("clip.m4v"));
    const QString mp4 = dir.filePath(QStringLiteral("CLIP.MP4"));
    const QString sound = dir.filePath(QStringLiteral("tone.mp4"));
    ASSERT_TRUE(test::makeMovies(0.5, QStringLiteral("64x48"), { { stored, h264Aac }, { m4v, h264Aac }, { mp4, h264Aac } }));
    const QString phone = dir.filePath(QStringLiteral("phone.mov"));
    ASSERT_TRUE(test::rotateMovie(stored, phone, 90));
    QFile::remove(stored);
    ASSERT_TRUE(test::makeSound(sound, 0.5, 44100, 1, { QStringLiteral("-c:a"), QStringLiteral("aac") }));

    const actions::ActionPtr mute = videoAction("tools.video.mute");
    struct Case {
        QString source;
        const char *output;
        const char *brand;
    };
    // Unlike trimming, muting turns an .m4v into a .mov; only the MP4 source stays MP4, again with
    // a lower-case extension.
    const QList<Case> cases {
        { phone, "phone-muted.mov", "qt  " },
        { m4v, "clip-muted.mov", "qt  " },
        { mp4, "CLIP-muted.mp4", "isom" },
    };
    for (const Case &c : cases) {
        const test::ActionRun run = test::runAction(*mute, { c.source });
        ASSERT_TRUE(run.result) << c.output << actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs.first().toLocalFile();
        EXPECT_EQ(QFileInfo(out).fileName(), QString::fromLatin1(c.output));
        EXPECT_EQ(test::probeBrand(out), QString::fromLatin1(c.brand)) << c.output;
        EXPECT_TRUE(codecNames(out, QStringLiteral("audio")).isEmpty()) << c.output;
        // Never re-encoded: the same pictures, turned the same way.
        EXPECT_EQ(test::packetSizes(out, QStringLiteral("v:0")), test::packetSizes(c.source, QStringLiteral("v:0")));
        EXPECT_EQ(test::probeRotation(out), test::probeRotation(c.source)) << c.output;
        EXPECT_EQ(run.progress.back(), 1.0);
    }
    // Guards the rotation check in the loop: if the source had no rotation, 0 would equal 0 and
    // prove nothing.
    EXPECT_NE(test::probeRotation(phone), 0);

    const test::ActionRun noPicture = test::runAction(*mute, { sound });
    // A missing picture is reported as an unreadable file, and the error carries the bare file
    // name, not the path.
    EXPECT_EQ(noPicture.actionError(), ActionError::cannotRead(QStringLiteral("tone.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tone-muted.mp4"))));
}
