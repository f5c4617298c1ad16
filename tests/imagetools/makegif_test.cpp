/*
 * Builds small pictures in a temporary folder, runs the GIF action on them and reads the written
 * file back. The plain() helper writes each source and returns its path. The runs go through
 * runAction(), with options given as text the way a user would enter them, and readGif() then
 * reports frames, size, delays and loop. The accepts() test runs nothing, and the last test looks
 * at the folder itself, since a failed run has no result to open.
 */
#include "imagetools/makegifaction.h"

#include "catalogue/builtinactions.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"
#include "toolfixtures.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ostrel::imagetools;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;

namespace {

const MakeGIFAction &gifAction()
{
    // Built on first use and then shared by the tests in this file; they get it as const, so no
    // test can set it up differently for the next.
    static const MakeGIFAction action(toolDeclaration(QStringLiteral("tools.image.gif")));
    return action;
}

QString plain(const TempDir &dir, const QString &name, QSize size, const QColor &colour)
{
    const QString path = dir.filePath(name);
    makePlainPicture(path, size, colour);
    return path;
}

} // namespace

TEST(MakeGIFAction, NeedsTwoOrMorePicturesOnly)
{
    TempDir dir;
    const QUrl a = QUrl::fromLocalFile(plain(dir, QStringLiteral("a.png"), QSize(4, 4), Qt::red));
    const QUrl b = QUrl::fromLocalFile(plain(dir, QStringLiteral("b.jpg"), QSize(4, 4), Qt::blue));
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    makePdf(pdf, { QStringLiteral("x") });
    EXPECT_FALSE(gifAction().accepts(ActionInput({ a })));
    EXPECT_TRUE(gifAction().accepts(ActionInput({ a, b })));
    // Two files are enough by count, but one of them is not a picture, so the whole selection is
    // refused.
    EXPECT_FALSE(gifAction().accepts(ActionInput({ a, QUrl::fromLocalFile(pdf) })));
}

TEST(MakeGIFAction, FramesTakeTheFirstPictureSizeAndLetterboxTheRest)
{
    TempDir dir;
    const QString first = plain(dir, QStringLiteral("first.png"), QSize(400, 300), QColor(200, 20, 20));
    const QString portrait = plain(dir, QStringLiteral("portrait.jpg"), QSize(100, 200), QColor(20, 20, 200));
    const QString small = plain(dir, QStringLiteral("small.png"), QSize(40, 30), QColor(20, 200, 20));
    RunSetup setup;
    // The size limits the longer side: 400 × 300 is halved to 200 × 150, and that becomes the
    // frame for the other pictures too.
    setup.options.insert(QStringLiteral("size"), QStringLiteral("200"));
    // Given in seconds, while the GIF summary holds milliseconds, so 0.2 is read back as 200 for
    // each frame.
    setup.options.insert(QStringLiteral("delay"), QStringLiteral("0.2"));
    const RunOutcome run = runAction(
        gifAction(), { QUrl::fromLocalFile(first), QUrl::fromLocalFile(portrait), QUrl::fromLocalFile(small) }, setup);
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    const QString out = dir.filePath(QStringLiteral("first-animated.gif"));
    EXPECT_EQ(run.result->outputs, QList<QUrl> { QUrl::fromLocalFile(out) });
    EXPECT_FALSE(run.result->noteKey);
    // One report for each finished picture. The doubles are compared exactly, so the expected
    // values are written as the same divisions and not as rounded decimals.
    EXPECT_EQ(run.progress, (QList<double> { 1.0 / 3, 2.0 / 3, 1.0 }));

    const GifSummary gif = readGif(out);
    EXPECT_EQ(gif.frames, 3);
    EXPECT_EQ(gif.size, QSize(200, 150));
    EXPECT_EQ(gif.delays, (QList<int> { 200, 200, 200 }));
    // In a GIF a loop count of 0 means repeat without end.
    EXPECT_EQ(gif.loop, 0);

    // The portrait is 75 × 150 at x 62.5: white bands beside it.
    const QImage second = readPicture(out, 1);
    // The portrait covers x 62.5 to 137.5, so 10 and 190 lie in the bands and 100 lies inside the
    // picture. The tolerances leave room for JPEG loss and for the GIF's limited palette.
    EXPECT_TRUE(near(second.pixelColor(10, 75), Qt::white, 12));
    EXPECT_TRUE(near(second.pixelColor(190, 75), Qt::white, 12));
    EXPECT_TRUE(near(second.pixelColor(100, 75), QColor(20, 20, 200), 30));
    // The small picture is enlarged to fill the frame.
    EXPECT_TRUE(near(readPicture(out, 2).pixelColor(3, 3), QColor(20, 200, 20), 30));
}

TEST(MakeGIFAction, UnreadableOptionsFallBack)
{
    TempDir dir;
    const QString a = plain(dir, QStringLiteral("a.png"), QSize(1000, 500), Qt::red);
    const QString b = plain(dir, QStringLiteral("b.png"), QSize(10, 10), Qt::blue);
    RunSetup setup;
    // A number, but not a whole one, so it counts as unreadable just like the word given as the
    // delay.
    setup.options.insert(QStringLiteral("size"), QStringLiteral("12.5"));
    setup.options.insert(QStringLiteral("delay"), QStringLiteral("soon"));
    const RunOutcome run = runAction(gifAction(), { QUrl::fromLocalFile(a), QUrl::fromLocalFile(b) }, setup);
    ASSERT_TRUE(run.result);
    const GifSummary gif = readGif(run.result->outputs[0].toLocalFile());
    // The fallbacks are 800 pixels for the longer side, which takes 1000 × 500 to 800 × 400, and
    // half a second for each frame.
    EXPECT_EQ(gif.size, QSize(800, 400));
    EXPECT_EQ(gif.delays, (QList<int> { 500, 500 }));
}

TEST(MakeGIFAction, ADamagedPictureLeavesNoGif)
{
    TempDir dir;
    const QString a = plain(dir, QStringLiteral("a.png"), QSize(20, 20), Qt::red);
    // The first bytes are those of a JPEG and the rest is text, so the file looks like a picture
    // until it is decoded. It comes second, so the failure strikes after a good picture.
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF garbage", 10));
    const RunOutcome run = runAction(gifAction(), { QUrl::fromLocalFile(a), QUrl::fromLocalFile(broken) });
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::cannotRead(QStringLiteral("broken.jpg")));
    // Hidden files are listed as well, so a temporary file left behind under a dotted name would
    // also fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList { QStringLiteral("a.png"), QStringLiteral("broken.jpg") }));
}
