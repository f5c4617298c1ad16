/*
 * Checks a generated landscape picture from painting to dragging. The painter is judged by single
 * pixels held against expected colours within a tolerance, the file by reading it back from disk,
 * and the view by the drag it builds. The picture is created in the data folder when it is first
 * needed, and a file already there wins.
 */
#include "windowfixture.h"

#include "settings/sampledragview.h"
#include "settings/samplelandscape.h"

#include <QDrag>
#include <QFile>
#include <QImageReader>
#include <QMimeData>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::settings;

namespace {

::testing::AssertionResult near(const QColor &actual, double r, double g, double b, int tolerance)
{
    // The expected channels are fractions from 0 to 1, while red(), green() and blue() run from 0
    // to 255. An expected 0.25 becomes 64, so a tolerance of 10 accepts 54 to 74.
    const QColor expected = QColor::fromRgbF(float(r), float(g), float(b));
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near " << expected.name().toStdString();
}

class SampleTest : public test::WindowFixture { };

TEST_F(SampleTest, TheSampleIsWrittenOnceAsAnOpaqueLandscapeJpeg)
{
    const QString data = dir.filePath(u"data"_qs);
    const QString path = SampleLandscape::ensureSampleFile(data);
    EXPECT_EQ(path, data + u"/Try/sample-landscape.jpg"_qs);
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1600, 1066));
    EXPECT_FALSE(image.hasAlphaChannel());
    // The sky's deep blue at the top, the lake's dark blue at the bottom.
    EXPECT_TRUE(near(image.pixelColor(20, 2), 0.25, 0.42, 0.75, 10));
    EXPECT_TRUE(near(image.pixelColor(20, 1063), 0.12, 0.22, 0.38, 10));
    // The sun, and its glint on the lake.
    EXPECT_TRUE(near(image.pixelColor(int(0.68 * 1600), 533), 1, 0.97, 0.88, 10));

    // A file already there, even another picture, is used unchanged.
    test::TempDir other;
    // These bytes are no picture, so reading them back shows that the file's presence alone
    // decides and nothing is painted over it.
    const QString existing = other.write(u"Try/sample-landscape.jpg"_qs, "not a picture");
    EXPECT_EQ(SampleLandscape::ensureSampleFile(other.path()), existing);
    EXPECT_EQ(test::readAll(existing), QByteArray("not a picture"));
}

TEST_F(SampleTest, PaintingCoversTheWholeCanvasAtAnySize)
{
    // A width of zero gives no image at all, not an empty one.
    EXPECT_FALSE(SampleLandscape::render(0, 10));
    const std::optional<QImage> small = SampleLandscape::render(160, 107);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->format(), QImage::Format_RGB32);
    EXPECT_TRUE(near(small->pixelColor(0, 0), 0.25, 0.42, 0.75, 3));
    EXPECT_TRUE(near(small->pixelColor(0, 106), 0.12, 0.22, 0.38, 8));
}

TEST_F(SampleTest, TheViewDragsTheFileAsACopyAndKeepsItsPath)
{
    SampleDragView view(dir.filePath(u"data"_qs));
    EXPECT_EQ(view.sizeHint(), QSize(96, 96));
    const QUrl url = view.fileURL();
    EXPECT_TRUE(QFile::exists(url.toLocalFile()));
    QDrag *drag = view.makeDrag();
    EXPECT_EQ(drag->mimeData()->urls(), QList<QUrl> { url });
    EXPECT_FALSE(drag->pixmap().isNull());
    EXPECT_EQ(SampleDragView::dropActions, Qt::DropActions(Qt::CopyAction));
    // Nothing executes this drag, so the test has to free it.
    delete drag;
    view.grab();

    // A view that knows its path keeps it after the file goes; a new view
    // makes the file again.
    QFile::remove(url.toLocalFile());
    EXPECT_EQ(view.fileURL(), url);
    // The folder is the same, so this view's path is the one just removed.
    SampleDragView fresh(dir.filePath(u"data"_qs));
    fresh.grab();
    EXPECT_TRUE(QFile::exists(url.toLocalFile()));
}

} // namespace
