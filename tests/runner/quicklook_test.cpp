/*
 * Exercises file previewing at two levels: the choice of who shows a list of files, and the
 * loading of a single file into a picture, a text or nothing. A fake previewer records the URLs it
 * is handed, and its `available` flag decides whether the desktop's previewer or our own window is
 * used. That window loads in the background, so the tests wait for `isLoading()` to turn false
 * before they ask what kind is shown. The loader is called directly on real files in a temporary
 * folder, with a box that the picture has to fit.
 */
#include "runner/previewcontent.h"
#include "runner/previewwindow.h"
#include "runner/quicklook.h"

#include "desktop/fakefilepreviewer.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::runner;
using ostrel::desktop::FakeFilePreviewer;
using ostrel::test::TempDir;

namespace {

// A single opaque colour, so a pixel read back after scaling can be compared exactly.
QString writePng(const TempDir &dir, const QString &name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

TEST(QuickLook, ShowsOnlyFilesThatStillExist)
{
    TempDir dir;
    FakeFilePreviewer previewer;
    QuickLook look(previewer);
    const QUrl kept = QUrl::fromLocalFile(dir.write(u"kept.txt"_s, "hello"));
    // This name is never written to the folder, so the URL points at nothing.
    const QUrl gone = dir.url(u"gone.txt"_s);
    look.show({ gone, kept });
    EXPECT_EQ(look.items(), QList<QUrl> { kept });
    EXPECT_EQ(previewer.shown, QList<QUrl> { kept });

    // Only deleted files: nothing is shown at all.
    look.show({ gone });
    // The one URL is left over from the first call. Our own window must not step in for a list
    // that came out empty either.
    EXPECT_EQ(previewer.shown.size(), 1);
    EXPECT_EQ(look.window(), nullptr);
}

TEST(QuickLook, WithoutTheDesktopsPreviewerOurWindowOpensWithoutTakingFocus)
{
    TempDir dir;
    FakeFilePreviewer previewer;
    previewer.available = false;
    QuickLook look(previewer);
    const QUrl first = QUrl::fromLocalFile(dir.write(u"notes.txt"_s, "first line\nsecond"));
    // A picture after a text, so the step to the next item also changes the kind shown.
    const QUrl second = QUrl::fromLocalFile(writePng(dir, u"red.png"_s, { 40, 30 }, Qt::red));
    look.show({ first, second });
    EXPECT_TRUE(previewer.shown.isEmpty());
    PreviewWindow *window = look.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->items(), (QList<QUrl> { first, second }));
    // The kind is read only once loading has ended, and each step to another item starts a new
    // load to wait for.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !window->isLoading(); }));
    EXPECT_EQ(window->shownKind(), PreviewContent::Kind::text);
    window->next();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !window->isLoading(); }));
    EXPECT_EQ(window->index(), 1);
    EXPECT_EQ(window->shownKind(), PreviewContent::Kind::picture);
    window->next(); // already at the last one
    EXPECT_EQ(window->index(), 1);
}

TEST(PreviewContent, ReadsPicturesPdfPagesAndText)
{
    TempDir dir;
    const QSize bounds(200, 200);
    const auto load = [&](const QString &path) {
        return PreviewContent::load(QUrl::fromLocalFile(path), bounds, {});
    };

    const PreviewContent picture = load(writePng(dir, u"wide.png"_s, { 800, 400 }, Qt::blue));
    ASSERT_EQ(picture.kind, PreviewContent::Kind::picture);
    // 800x400 is scaled by a quarter to fit 200x200, which gives 200x100 with the proportions
    // kept. The pixel at (100, 50) is then its centre.
    EXPECT_EQ(picture.picture.size(), QSize(200, 100));
    EXPECT_EQ(picture.picture.pixelColor(100, 50), QColor(Qt::blue));

    const QString pdf = dir.filePath(u"doc.pdf"_s);
    ostrel::test::makePdf(pdf, { u"one"_s, u"two"_s });
    const PreviewContent page = load(pdf);
    ASSERT_EQ(page.kind, PreviewContent::Kind::picture);
    // The page is taller than wide, so its height fills the box: about 200 high and 200 * 612 /
    // 792 = 154.5 wide. The margins leave room for rounding.
    EXPECT_LE(page.picture.height(), 201);
    EXPECT_GE(page.picture.height(), 195);
    EXPECT_NEAR(page.picture.width(), 200.0 * 612 / 792, 3);

    const PreviewContent text = load(dir.write(u"notes.md"_s, "# Title\nبسم"));
    ASSERT_EQ(text.kind, PreviewContent::Kind::text);
    EXPECT_EQ(text.text, u"# Title\nبسم"_s);

    // A long text is cut, never in the middle of a character.
    QByteArray longText(PreviewContent::textLimit - 1, 'a');
    longText += "ب and more";
    const PreviewContent cut = load(dir.write(u"long.txt"_s, longText));
    EXPECT_EQ(cut.text.size(), PreviewContent::textLimit - 1);

    EXPECT_EQ(load(dir.write(u"blob.bin"_s, QByteArray(64, '\0'))).kind, PreviewContent::Kind::none);
    // A picture that cannot be decoded gives nothing; it is not shown as text, although its bytes
    // are readable.
    EXPECT_EQ(load(dir.write(u"broken.png"_s, "not a png")).kind, PreviewContent::Kind::none);
    EXPECT_EQ(load(dir.mkdir(u"folder"_s)).kind, PreviewContent::Kind::none);
}

TEST(PreviewContent, TakesAFrameOfAVideo)
{
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (ffmpeg.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir;
    const QString video = dir.filePath(u"clip.mp4"_s);
    QProcess make;
    // Generates one second of plain green, 64x48 at 10 frames a second, so no video has to be kept
    // with the tests.
    make.start(ffmpeg, { u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=c=green:s=64x48:d=1:r=10"_s,
                         u"-c:v"_s, u"mpeg4"_s, u"-y"_s, video });
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().constData();
    const PreviewContent frame = PreviewContent::load(QUrl::fromLocalFile(video), QSize(32, 32), {});
    ASSERT_EQ(frame.kind, PreviewContent::Kind::picture);
    // 64x48 is halved to fit 32x32. The colour is checked with wide margins because the video
    // coding is lossy.
    EXPECT_EQ(frame.picture.size(), QSize(32, 24));
    const QColor middle = frame.picture.pixelColor(16, 12);
    EXPECT_GT(middle.green(), 100);
    EXPECT_LT(middle.red(), 60);
}
