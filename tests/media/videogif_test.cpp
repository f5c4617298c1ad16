/*
 * Checks GIFs and still frames made from movies whose pictures can be recognised: a gray ramp
 * tells which source picture was taken, and a white picture with a black corner tells which way it
 * was turned. videoAction() finds an action by its id, test::runAction runs it, and the decoded
 * output is compared by mean gray or mean difference, with tolerances because encoding and
 * palettes shift the values a little. Other tests cover option values, cancelling, a write that
 * fails midway, movies without a known length or without pictures, and the image generator on its
 * own.
 */
#include "mediatesting.h"

#include "media/mediaexport.h"
#include "media/videoactions.h"
#include "media/videoimagegenerator.h"
#include "media/videotogifaction.h"

#include "support/mediafixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;

namespace {

// Returns null after recording a failure for an unknown id. The callers dereference the pointer at
// once, so they must pass an id that exists.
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

// All three values are text, so that tests can also pass what is not a number.
actions::ActionOptions gifOptions(const char *fps, const char *width, const char *max)
{
    return { { QStringLiteral("fps"), QString::fromLatin1(fps) },
             { QStringLiteral("width"), QString::fromLatin1(width) },
             { QStringLiteral("max"), QString::fromLatin1(max) } };
}

// A 30-frames-per-second movie of flat gray pictures: picture N has the luma
// 16 + step × N, so every picture tells when it was taken. Extra arguments
// go before the output (for example "-live 1").
bool makeRamp(const QString &path, double seconds, const QStringList &extra = {}, int step = 3)
{
    // -qp 0 makes x264 lossless, so the luma written is the luma decoded. Keep 16 + step × N
    // within 235, the top of the limited range: two seconds at step 3 end with picture 59 at 16 +
    // 177 = 193.
    return test::makeMedia(path,
                           QStringList { QStringLiteral("-f"),
                                         QStringLiteral("lavfi"),
                                         QStringLiteral("-i"),
                                         QStringLiteral("color=c=black:s=64x48:r=30:d=%1,geq=lum='16+N*%2':cb=128:cr=128")
                                             .arg(seconds)
                                             .arg(step),
                                         QStringLiteral("-c:v"),
                                         QStringLiteral("libx264"),
                                         QStringLiteral("-qp"),
                                         QStringLiteral("0"),
                                         QStringLiteral("-pix_fmt"),
                                         QStringLiteral("yuv420p") }
                               + extra);
}

// The gray of ramp picture N as shown (limited-range luma to full range).
double rampGray(int n, int step = 3)
{
    // Limited-range luma starts at 16 and spans 219 steps. The ramp starts at 16 too, so the
    // offset drops out: picture 6 at step 3 is 18 × 255 / 219, about 21.
    return (double(step) * n) * 255.0 / 219.0;
}

// A still white picture, 64 × 48, with a black block in its top left
// corner: which way it is turned shows at a glance.
bool makeMarked(const QString &path)
{
    // 0.4 s at 25 pictures a second makes 10 pictures, all alike, so it does not matter which of
    // them is sampled.
    return test::makeMedia(path,
                           { QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("color=c=white:s=64x48:r=25:d=0.4,drawbox=x=0:y=0:w=16:h=12:color=black:t=fill"),
                             QStringLiteral("-c:v"),
                             QStringLiteral("libx264"),
                             QStringLiteral("-pix_fmt"),
                             QStringLiteral("yuv420p") });
}

double meanGray(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < gray.height(); ++y) {
        for (int x = 0; x < gray.width(); ++x) {
            // Read row by row, because QImage pads its rows to a multiple of four bytes.
            sum += gray.constScanLine(y)[x];
        }
    }
    // A null image gives 0.0 / 0, which is not a number, so a comparison with a tolerance fails as
    // it should.
    return sum / (gray.width() * gray.height());
}

QList<QImage> gifFrames(const QString &path)
{
    QImageReader reader(path, "gif");
    QList<QImage> frames;
    QImage frame;
    // read() returns false at the end and also on a damaged picture, so the callers check how many
    // frames they got.
    while (reader.read(&frame)) {
        frames.append(frame);
    }
    return frames;
}

// The first picture of a movie as the ffmpeg tool shows it (turned upright,
// as it does by default).
QImage ffmpegPicture(const test::TempDir &dir, const QString &movie, QSize size)
{
    // The name is fixed, so the file is removed before and after use. Otherwise an old picture
    // could be read for a new one, or the file could turn up in a listing.
    const QString raw = dir.filePath(QStringLiteral("picture.rgb"));
    QFile::remove(raw);
    if (!test::makeMedia(raw,
                         { QStringLiteral("-i"),
                           movie,
                           QStringLiteral("-frames:v"),
                           QStringLiteral("1"),
                           QStringLiteral("-f"),
                           QStringLiteral("rawvideo"),
                           QStringLiteral("-pix_fmt"),
                           QStringLiteral("rgb24") })) {
        return {};
    }
    const QByteArray bytes = test::readAll(raw);
    QFile::remove(raw);
    const int row = size.width() * 3;
    // Raw pictures carry no size, so the caller has to know the upright one. At three bytes a
    // pixel, 48 × 64 needs 144 × 64 = 9216 bytes; with any other total the null image is returned.
    if (bytes.size() != row * size.height()) {
        return {};
    }
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        // Copied row by row, because the raw rows follow each other without a gap while QImage
        // starts each row on a four-byte boundary.
        std::memcpy(image.scanLine(y), bytes.constData() + y * row, row);
    }
    return image;
}

double meanDifference(const QImage &a, const QImage &b)
{
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    if (ga.size() != gb.size()) {
        // The largest difference that gray values can have. Images of unlike size, such as the
        // null image of a failed ffmpegPicture(), thus miss every upper limit instead of being
        // read out of bounds.
        return 255;
    }
    double sum = 0;
    for (int y = 0; y < ga.height(); ++y) {
        for (int x = 0; x < ga.width(); ++x) {
            sum += std::abs(ga.constScanLine(y)[x] - gb.constScanLine(y)[x]);
        }
    }
    return sum / (ga.width() * ga.height());
}

} // namespace

TEST(VideoToGIF, OptionsAndFrameCount)
{
    struct Case {
        actions::ActionOptions options;
        double fps;
        int width;
        double max;
    };
    // Text that is not a number, even through a leading space, and values that are not positive
    // give the defaults of 10, 480 and 10. Values too large are cut to 60 frames per second and a
    // width of 4096, while a length of 90 passes as it is. A fractional width loses its fraction,
    // so 321.7 becomes 321.
    const QList<Case> cases {
        { {}, 10, 480, 10 },
        { gifOptions("15", "640", "60"), 15, 640, 60 },
        { gifOptions("abc", " 320", ""), 10, 480, 10 }, // not numbers: the defaults
        { gifOptions("0", "-320", "-3"), 10, 480, 10 }, // nothing to sample with: the defaults
        { gifOptions("1000", "100000", "90"), 60, 4096, 90 },
        { gifOptions("12.5", "321.7", "2.5"), 12.5, 321, 2.5 },
    };
    for (const Case &c : cases) {
        const auto read = VideoToGIFAction::settings(c.options);
        EXPECT_EQ(read.framesPerSecond, c.fps);
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.longestSeconds, c.max);
    }
    // The product is rounded down but is at least 1: 3.5 × 15 = 52.5 gives 52, and 0.05 × 10 = 0.5
    // gives 1. A huge product stops at INT_MAX, since converting it to int directly would be
    // undefined behaviour.
    const QList<std::tuple<double, double, int>> counts {
        { 10, 10, 100 }, { 3.5, 15, 52 }, { 0.05, 10, 1 }, { 0.15, 10, 1 }, { 0.2, 10, 2 }, { 1e300, 60, INT_MAX },
    };
    for (const auto &[seconds, fps, count] : counts) {
        EXPECT_EQ(VideoToGIFAction::frameCount(seconds, fps), count) << seconds << " s at " << fps;
    }
}

TEST(VideoToGIF, SamplesThePictureShownEveryIntervalAndPlaysInRealTime)
{
    test::TempDir dir;
    const QString ramp = dir.filePath(QStringLiteral("ramp.mov"));
    ASSERT_TRUE(makeRamp(ramp, 2.0));
    const actions::ActionPtr gif = videoAction("convert.video.gif");

    struct Case {
        const char *fps;
        int frames;
        int step; // source pictures between GIF pictures
    };
    // `step` is 30 divided by the frame rate. The limit of one second cuts the two-second ramp in
    // half, so the number of frames equals the rate.
    for (const Case &c : { Case { "10", 10, 3 }, Case { "15", 15, 2 } }) {
        const test::ActionRun run = test::runAction(*gif, { ramp }, gifOptions(c.fps, "320", "1"));
        ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs.first().toLocalFile();
        EXPECT_EQ(QFileInfo(out).fileName(), u"ramp.gif");
        const QList<QImage> frames = gifFrames(out);
        ASSERT_EQ(frames.size(), c.frames) << c.fps;
        for (int i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].size(), QSize(64, 48)) << "never enlarged";
            // At 10 frames per second, GIF picture 4 is taken at 0.4 s, which is source picture 12
            // with a gray of about 42. Source pictures next to each other differ by about 3.5, so
            // the tolerance of 3 is less than one picture.
            EXPECT_NEAR(meanGray(frames[i]), rampGray(c.step * i), 3.0) << c.fps << " fps, picture " << i;
        }
        // Delays in hundredths: each 1/fps, adding up to real time.
        const QList<qint64> delays = test::packetDurations(out, QStringLiteral("v:0"));
        ASSERT_EQ(delays.size(), c.frames);
        qint64 total = 0;
        for (const qint64 delay : delays) {
            // At 15 frames per second a delay would be 6.67 hundredths, but GIF stores whole ones.
            // Ten delays of 7 and five of 6 make exactly 100; rounding each one alike would give
            // 105.
            EXPECT_LT(std::abs(delay - 100.0 / QByteArray(c.fps).toDouble()), 1.0);
            total += delay;
        }
        EXPECT_EQ(total, 100);
        // Loops without end: the application extension with a count of 0.
        EXPECT_TRUE(test::readAll(out).contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16)));
        EXPECT_TRUE(test::isMonotone(run.progress));
        EXPECT_EQ(run.progress.back(), 1.0);
        // Both cases write ramp.gif, so the second would otherwise get another name.
        QFile::remove(out);
    }
}

TEST(VideoToGIF, UprightScaledAndOnOneBarForSeveralMovies)
{
    test::TempDir dir;
    const QString stored = dir.filePath(QStringLiteral("stored.mp4"));
    ASSERT_TRUE(makeMarked(stored));
    const QString phone = dir.filePath(QStringLiteral("phone.mp4"));
    ASSERT_TRUE(test::rotateMovie(stored, phone, 90));

    const test::ActionRun run
        = test::runAction(*videoAction("convert.video.gif"), { stored, phone }, gifOptions("10", "32", "10"));
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    ASSERT_EQ(run.result->outputs.size(), 2);
    const QList<QImage> landscape = gifFrames(run.result->outputs[0].toLocalFile());
    const QList<QImage> portrait = gifFrames(run.result->outputs[1].toLocalFile());
    // 0.4 s at 10 frames per second gives 4 pictures for each movie.
    ASSERT_EQ(landscape.size(), 4);
    ASSERT_EQ(portrait.size(), 4);
    ASSERT_EQ(landscape.first().size(), QSize(32, 24));
    // The width option applies to the upright picture: 48 × 64 at a width of 32 is 42.67 high,
    // rounded to 43.
    ASSERT_EQ(portrait.first().size(), QSize(32, 43));
    // Turned the way players show it.
    const QImage shown = ffmpegPicture(dir, phone, QSize(48, 64)).scaled(32, 43);
    EXPECT_LT(meanDifference(portrait.first(), shown), 12.0);
    // The picture turned by half must differ clearly, because a nearly white image resembles
    // itself either way up. The block covers 1/16 of the area and differs at its old and its new
    // place: 2/16 × 255 is about 32, just over the limit.
    EXPECT_GT(meanDifference(portrait.first(), shown.mirrored(true, true)), 30.0);
    const QImage flat = ffmpegPicture(dir, stored, QSize(64, 48)).scaled(32, 24);
    EXPECT_LT(meanDifference(landscape.first(), flat), 12.0);

    EXPECT_TRUE(test::isMonotone(run.progress));
    // A report at the end of the first half shows that the first movie fills only its own share of
    // the bar.
    EXPECT_TRUE(std::any_of(run.progress.begin(), run.progress.end(), [](double p) { return p >= 0.49 && p <= 0.5; }));
    EXPECT_EQ(run.progress.back(), 1.0);
}

TEST(VideoToGIF, CancellingStopsBeforeTheNextPictureAndLeavesNothing)
{
    test::TempDir dir;
    const QString ramp = dir.filePath(QStringLiteral("ramp.mov"));
    ASSERT_TRUE(makeRamp(ramp, 2.0));
    foundation::CancellationSource cancellation;
    int reportsAfterCancel = 0;
    const test::ActionRun run = test::runAction(
        *videoAction("convert.video.gif"), { ramp }, gifOptions("15", "320", "2"), &cancellation, [&](double p) {
            // Checked before the cancel below, so the report that cancels is not counted, but any
            // later one would be.
            if (cancellation.token().isCancelled()) {
                ++reportsAfterCancel;
            }
            if (p > 0.2) {
                cancellation.cancel();
            }
        });
    EXPECT_TRUE(run.cancelled());
    EXPECT_EQ(reportsAfterCancel, 0);
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("ramp.mov") });
}

TEST(VideoToGIF, AFailedWriteEndsTheRunAndLeavesNothing)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::makeMovie(clip,
                                1.2,
                                QStringLiteral("640x480"),
                                { QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-an") }));
    // Files of this process may not grow beyond 8 KiB for a while. The GIF
    // (some 2 MB) outgrows the writer's 1 MiB buffer, so its thread meets the
    // failing write while pictures are still being made.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default. With the signal ignored, the write fails with an error
    // instead, which the action can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down: a process without privileges could not raise a lowered hard
    // limit again.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const test::ActionRun run = test::runAction(*videoAction("convert.video.gif"), { clip }, gifOptions("15", "640", "2"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handling hold for the whole process, so both go back before the results are
    // checked. The limit goes first, since a large write under the default handling would end the
    // process.
    std::signal(SIGXFSZ, previous);
    // The error names the output that could not be written, not the source.
    EXPECT_EQ(run.actionError(), ActionError::cannotWrite(QStringLiteral("clip.gif")));
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("clip.mp4") });
}

TEST(VideoFrame, SavesThePictureATenthIntoTheMovieUpright)
{
    test::TempDir dir;
    const QString ramp = dir.filePath(QStringLiteral("ramp.mov"));
    ASSERT_TRUE(makeRamp(ramp, 2.0));
    const QString stored = dir.filePath(QStringLiteral("stored.mp4"));
    ASSERT_TRUE(makeMarked(stored));
    const QString phone = dir.filePath(QStringLiteral("phone.mp4"));
    // Turned the other way than in the GIF test, so that both quarter turns are covered.
    ASSERT_TRUE(test::rotateMovie(stored, phone, 270));
    QFile::remove(stored);

    const test::ActionRun run = test::runAction(*videoAction("tools.video.frame"), { ramp, phone });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    ASSERT_EQ(run.result->outputs.size(), 2);
    EXPECT_EQ(run.result->outputs[0].fileName(), u"ramp-frame.png");
    EXPECT_EQ(run.result->outputs[1].fileName(), u"phone-frame.png");
    const QImage rampPicture(run.result->outputs[0].toLocalFile(), "png");
    EXPECT_EQ(rampPicture.size(), QSize(64, 48));
    EXPECT_NEAR(meanGray(rampPicture), rampGray(6), 2.0); // 0.2 s: picture 6
    const QImage phonePicture(run.result->outputs[1].toLocalFile(), "png");
    ASSERT_EQ(phonePicture.size(), QSize(48, 64));
    const QImage shown = ffmpegPicture(dir, phone, QSize(48, 64));
    // The limit is tighter than the 12 used for GIFs, because this PNG is neither scaled nor
    // reduced to a palette.
    EXPECT_LT(meanDifference(phonePicture, shown), 4.0);
    EXPECT_GT(meanDifference(phonePicture, shown.mirrored(true, true)), 30.0);
}

TEST(VideoFrame, UnknownLengthAndMoviesWithoutPictures)
{
    test::TempDir dir;
    const QString live = dir.filePath(QStringLiteral("live.mkv"));
    // With -live 1 the Matroska muxer writes no duration.
    ASSERT_TRUE(makeRamp(live, 1.0, { QStringLiteral("-live"), QStringLiteral("1") }));
    const QString sound = dir.filePath(QStringLiteral("tone.mp4"));
    ASSERT_TRUE(test::makeSound(sound, 0.5, 44100, 1, { QStringLiteral("-c:a"), QStringLiteral("aac") }));
    // Confirms what the rest of the test rests on: an unknown length reads as 0.
    ASSERT_EQ(MediaExport::durationSeconds(MediaExport::loadAsset(QUrl::fromLocalFile(live))), 0.0);

    // No length to sample: the GIF cannot be made; the frame is the first picture.
    const test::ActionRun gif = test::runAction(*videoAction("convert.video.gif"), { live });
    EXPECT_EQ(gif.actionError(), ActionError::cannotRead(QStringLiteral("live.mkv")));
    const test::ActionRun frame = test::runAction(*videoAction("tools.video.frame"), { live });
    ASSERT_TRUE(frame.result) << actions::describeError(frame.error).toStdString();
    // A tenth of a length of 0 is 0, so picture 0 is expected, whose gray is 0.
    EXPECT_NEAR(meanGray(QImage(frame.result->outputs.first().toLocalFile(), "png")), rampGray(0), 2.0);
    QFile::remove(frame.result->outputs.first().toLocalFile());

    // A movie with sound alone has a length but nothing to show, so both actions have to refuse it
    // with the same error.
    for (const char *id : { "convert.video.gif", "tools.video.frame" }) {
        const test::ActionRun run = test::runAction(*videoAction(id), { sound });
        EXPECT_EQ(run.actionError(), ActionError::cannotRead(QStringLiteral("tone.mp4"))) << id;
    }
    EXPECT_EQ(test::folderEntries(dir.path()), (QStringList { QStringLiteral("live.mkv"), QStringLiteral("tone.mp4") }));
}

TEST(VideoImageGenerator, PicturesInAnyOrderAreThoseShownThen)
{
    test::TempDir dir;
    const QString ramp = dir.filePath(QStringLiteral("ramp.mov"));
    // Four seconds are pictures 0 to 119. Step 1 keeps the last luma at 135; step 3 would run past
    // the top of the range.
    ASSERT_TRUE(makeRamp(ramp, 4.0, {}, 1));
    const MediaAsset asset = MediaExport::loadAsset(QUrl::fromLocalFile(ramp));
    VideoImageGenerator generator(asset, QSize(32, 128));
    // The size passed in is a box to fit into: the width is the tighter side, so 64 × 48 is
    // halved.
    EXPECT_EQ(generator.pictureSize(), QSize(32, 24));
    // Forward, far ahead (a seek), back, before the start and past the end.
    const QList<std::pair<double, int>> requests {
        { 0.0, 0 }, { 0.05, 1 }, { 0.1, 3 }, { 3.5, 105 }, { 1.0, 30 }, { -1.0, 0 }, { 99.0, 119 },
    };
    // One generator serves all requests, so each starts from where the one before left it. A time
    // between two pictures gives the earlier one: 0.05 s × 30 = 1.5 gives picture 1. Times outside
    // the movie give its first or last picture.
    for (const auto &[seconds, picture] : requests) {
        const QImage image = generator.copyImage(seconds);
        EXPECT_EQ(image.size(), QSize(32, 24));
        EXPECT_NEAR(meanGray(image), rampGray(picture, 1), 2.0) << seconds << " s";
    }
}
