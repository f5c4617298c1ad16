/*
 * Checks which files count as readable pictures and how the others are turned away: canRead()
 * answers yes or no, while ImageIOKit::source() throws an error that carries the file's name. The
 * tests pass in real pictures, files whose contents do not match their names, and PNG files made
 * of little more than a header. They expect a refusal as soon as the file is opened, before a
 * frame is asked for.
 */
#include "image/imageiokit.h"
#include "image/imagereadsupport.h"
#include "image/vipsruntime.h"

#include "imagetests.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;

TEST(ImageReadSupport, ReadsTheFormatsOfTheTableAndNeverPDF)
{
    TempDir dir;
    struct Case {
        const char *name;
        bool readable;
    };
    const Case cases[] = {
        { "a.jpg", true }, { "a.png", true },  { "a.heic", true }, { "a.avif", true }, { "a.webp", true },
        { "a.tif", true }, { "a.gif", true },  { "a.pdf", false },
        // libvips marks its JPEG 2000 decoder untrusted, and untrusted
        // decoders stay blocked: JPEG 2000 is written, not read.
        { "a.jp2", false },
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (path.endsWith(u".pdf")) {
            makePdf(path, { QStringLiteral("page") });
        } else {
            makePlainPicture(path, QSize(24, 16), Qt::green);
        }
        SCOPED_TRACE(c.name);
        // canRead() and source() are checked against the same table row, because a file offered as
        // readable must also open, and one refused must fail by name.
        EXPECT_EQ(ImageReadSupport::canRead(QUrl::fromLocalFile(path)), c.readable);
        if (c.readable) {
            const ImageSource source = ImageIOKit::source(QUrl::fromLocalFile(path));
            EXPECT_EQ(ImageIOKit::pixelSize(source, 0), QSizeF(24, 16));
        } else {
            EXPECT_EQ(catchActionError([&] { ImageIOKit::source(QUrl::fromLocalFile(path)); }),
                      ActionError::cannotRead(QFileInfo(path).fileName()));
        }
    }
    EXPECT_FALSE(ImageReadSupport::canRead(QUrl::fromLocalFile(dir.write(QStringLiteral("notes.txt"), "hello"))));
}

TEST(ImageReadSupport, ReadsBitmapsAndIconsThroughQt)
{
    TempDir dir;
    QImage picture = markerPicture(QSize(40, 20));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("m.bmp"))));
    // scaled() ignores the aspect ratio by default, so the 40 × 20 picture is stretched to the
    // square that an icon entry needs.
    ASSERT_TRUE(picture.scaled(32, 32).save(dir.filePath(QStringLiteral("m.ico"))));
    for (const QString &name : { QStringLiteral("m.bmp"), QStringLiteral("m.ico") }) {
        const QUrl url = QUrl::fromLocalFile(dir.filePath(name));
        EXPECT_TRUE(ImageReadSupport::canRead(url)) << name.toStdString();
        const ImageSource source = ImageIOKit::source(url);
        const Image image = ImageIOKit::fullImage(source, 0);
        // The widths differ between the two files, so a mix-up of sources would show.
        EXPECT_EQ(image.width(), name.endsWith(u"bmp") ? 40 : 32);
    }
}

TEST(ImageReadSupport, UnreadableFilesFailWithTheirName)
{
    TempDir dir;
    // All three names promise a picture, so the refusal has to come from the contents: nothing at
    // all, plain text, and a JPEG cut off after four bytes.
    const QString empty = dir.write(QStringLiteral("empty.png"));
    const QString text = dir.write(QStringLiteral("fake.png"), "this is not a picture at all");
    const QString truncated = dir.write(QStringLiteral("cut.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4));
    for (const QString &path : { empty, text, truncated }) {
        const ActionError error = catchActionError([&] { ImageIOKit::source(QUrl::fromLocalFile(path)); });
        EXPECT_EQ(error, ActionError::cannotRead(QFileInfo(path).fileName()));
    }
}

TEST(ImageReadSupport, RefusesADecompressionBombBeforeDecoding)
{
    TempDir dir;
    // 100000 × 100000 pixels: 10 gigapixels promised by a file of 70 bytes.
    const QString bomb = dir.write(QStringLiteral("bomb.png"), pngHeaderOnly(100000, 100000));
    const ActionError error = catchActionError([&] { ImageIOKit::source(QUrl::fromLocalFile(bomb)); });
    EXPECT_EQ(error, ActionError::cannotRead(QStringLiteral("bomb.png")));

    // Just under the limit the header is accepted (the pixels are never
    // decoded here).
    const QString large = dir.write(QStringLiteral("large.png"), pngHeaderOnly(16384, 16384));
    // 16384 × 16384 is 268,435,456 pixels. Checking it against the constant first tells a lowered
    // limit apart from a broken header check.
    EXPECT_LE(qint64(16384) * 16384, VipsRuntime::maxPixels);
    // Opening succeeds on the header alone, which shows that the size is judged before any pixel
    // data is needed.
    EXPECT_NO_THROW(ImageIOKit::source(QUrl::fromLocalFile(large)));
}
