/*
 * Checks reading, metadata filtering, resizing, drawing canvases and writing by sending small
 * made-up pictures through ImageIOKit and inspecting the sizes, pixels and fields that come back.
 * The usual path is that a fixture writes a file, source() opens it, image() or fullImage()
 * decodes a frame, and toQImage() makes its pixels comparable. image() turns a picture upright
 * while fullImage() leaves it as stored, and several expectations rest on that difference. Tests
 * that need files make their own TempDir, so none relies on the output of another or on the
 * running order.
 */
#include "image/exifblock.h"
#include "image/imageformat.h"
#include "image/imageiokit.h"

#include "foundation/cancellation.h"

#include "imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <thread>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;

TEST(ImageIOKit, DecodesEveryOrientationUpright)
{
    TempDir dir;
    const QSize upright(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        // The size passed is the upright one. The fixture stores the pixels turned to suit the
        // orientation, so a correct decode gives the same picture in all eight rounds.
        makeMarkerJpeg(path, upright, { orientation, false, false, false, false, std::nullopt });
        const ImageSource source = ImageIOKit::source(QUrl::fromLocalFile(path));
        EXPECT_EQ(ImageIOKit::orientation(source, 0), quint32(orientation));
        EXPECT_EQ(ImageIOKit::swapsAxes(quint32(orientation)), orientation >= 5);
        const QSizeF stored = ImageIOKit::pixelSize(source, 0);
        // pixelSize() reports the size in the file, before any turning. Orientations 5 to 8
        // exchange rows and columns, so a picture of 48 × 32 is stored as 32 × 48 there.
        EXPECT_EQ(stored, QSizeF(orientation >= 5 ? upright.transposed() : upright));

        // With true as the last argument the limit of 10 does not shrink anything: the whole 48 ×
        // 32 picture comes back, already turned.
        const Image full = ImageIOKit::image(source, 0, 10, true);
        EXPECT_EQ(QSize(full.width(), full.height()), upright);
        EXPECT_TRUE(showsUprightMarker(full.toQImage()));

        // fullImage() does not apply the orientation, so its size has to match the stored one, not
        // the upright one.
        const Image asStored = ImageIOKit::fullImage(source, 0);
        EXPECT_EQ(QSizeF(asStored.width(), asStored.height()), stored);
    }
}

TEST(ImageIOKit, PreviewsAreScaledDownNeverUp)
{
    TempDir dir;
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    const QString small = dir.filePath(QStringLiteral("small.png"));
    makePlainPicture(big, QSize(1500, 1000), Qt::darkCyan);
    makePlainPicture(small, QSize(500, 400), Qt::darkCyan);
    const ImageSource bigSource = ImageIOKit::source(QUrl::fromLocalFile(big));
    // The limit applies to the longer side and the shape is kept: 600 / 1500 is 0.4, and 1000 ×
    // 0.4 gives the height of 400.
    const Image preview = ImageIOKit::image(bigSource, 0, 600, false);
    EXPECT_EQ(QSize(preview.width(), preview.height()), QSize(600, 400));
    const Image whole = ImageIOKit::image(bigSource, 0, 600, true);
    EXPECT_EQ(QSize(whole.width(), whole.height()), QSize(1500, 1000));
    // Both sides are already below 600, so the preview keeps its 500 × 400 pixels; filling the
    // limit would mean inventing detail.
    const Image unchanged = ImageIOKit::image(ImageIOKit::source(QUrl::fromLocalFile(small)), 0, 600, false);
    EXPECT_EQ(QSize(unchanged.width(), unchanged.height()), QSize(500, 400));
}

TEST(ImageIOKit, FlattensOnlyWhatHasAlpha)
{
    TempDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("opaque.jpg"));
    const QString png = dir.filePath(QStringLiteral("alpha.png"));
    makePlainPicture(jpeg, QSize(20, 20), Qt::red);
    makeAlphaPng(png, QSize(40, 40));

    const Image opaque = ImageIOKit::fullImage(ImageIOKit::source(QUrl::fromLocalFile(jpeg)), 0);
    EXPECT_FALSE(ImageIOKit::hasAlpha(opaque));
    // Without alpha there is nothing to blend, so the background colour is ignored and the same
    // picture is handed back.
    EXPECT_TRUE(ImageIOKit::flatten(opaque, Qt::white).isSameAs(opaque));

    const Image transparent = ImageIOKit::fullImage(ImageIOKit::source(QUrl::fromLocalFile(png)), 0);
    // An assertion that ends the test, because blending a picture without alpha would tell nothing
    // about the colours expected below.
    ASSERT_TRUE(ImageIOKit::hasAlpha(transparent));
    const Image flat = ImageIOKit::flatten(transparent, Qt::white);
    EXPECT_FALSE(flat.hasAlpha());
    EXPECT_EQ(QSize(flat.width(), flat.height()), QSize(40, 40));
    // Blending weighs the colour by its alpha and white by the rest. At half alpha, red becomes
    // about 200 × 0.5 + 255 × 0.5 = 227.5, green 177.5 and blue 152.5; the tolerance covers
    // rounding. At zero alpha only white remains, whatever colour the hidden pixel had.
    const QImage pixels = flat.toQImage();
    EXPECT_TRUE(near(pixels.pixelColor(30, 38), Qt::white, 2)); // was fully transparent
    // Half-transparent (200, 100, 50) over white.
    EXPECT_TRUE(near(pixels.pixelColor(30, 10), QColor(227, 177, 152), 3)) << pixels.pixelColor(30, 10).name().toStdString();
}

TEST(ImageIOKit, KeptMetadataDropsThumbnailAndXMPAndResetsOrientation)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(path, QSize(40, 30), { 6, true, true, true, true, 300.0 });
    const ImageProperties properties = ImageIOKit::properties(ImageIOKit::source(QUrl::fromLocalFile(path)), 0);
    // The thumbnail and the XMP packet must really have been loaded, or their absence from the
    // kept set would prove nothing.
    ASSERT_TRUE(properties.contains("jpeg-thumbnail-data"));
    ASSERT_TRUE(properties.contains("xmp-data"));
    EXPECT_EQ(properties.orientation(), 6u);

    // With false the orientation becomes 1, which suits pixels that are already upright. Keeping 6
    // would make a viewer turn them a second time.
    const ImageProperties kept = ImageIOKit::keptMetadata(properties, false);
    EXPECT_EQ(kept.orientation(), 1u);
    EXPECT_TRUE(kept.contains("exif-data"));
    EXPECT_TRUE(kept.contains("exif-ifd0-Make"));
    EXPECT_TRUE(kept.contains("exif-ifd3-GPSLatitude"));
    EXPECT_FALSE(kept.contains("jpeg-thumbnail-data"));
    EXPECT_FALSE(kept.contains("xmp-data"));
    // libvips adds this field itself to say which loader ran. It describes the reading, not the
    // picture, so it does not travel on.
    EXPECT_FALSE(kept.contains("vips-loader"));
    // The fields of ifd1 belong to the embedded thumbnail. They have to go with it, or Exif would
    // describe a thumbnail that no longer exists.
    for (const QByteArray &name : kept.fieldNames()) {
        EXPECT_FALSE(name.startsWith("exif-ifd1-")) << name.toStdString();
    }
    // The resolution is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(kept.dpiWidth());
    EXPECT_NEAR(*kept.dpiWidth(), 300.0, 0.01);

    // With true the stored orientation survives, as needed for pixels that have not been turned.
    EXPECT_EQ(ImageIOKit::keptMetadata(properties, true).orientation(), 6u);
    // Nothing to keep: only the orientation, 1.
    const ImageProperties bare = ImageIOKit::keptMetadata(ImageProperties(), true);
    EXPECT_EQ(bare.fieldNames(), QList<QByteArray> { "orientation" });
    EXPECT_EQ(bare.orientation(), 1u);
}

// Exif keeps its tags for re-encoding, not the blocks it may carry: of the
// makers' notes only Apple's (a camera's may hold a preview of the whole
// picture), and no XMP packet or Photoshop resources of the main directory.
// What goes leaves no bytes behind.
TEST(ImageIOKit, KeptMetadataKeepsOnlyApplesMakerNoteOfWhatExifCarries)
{
    TempDir dir;
    // Each row plants one block under an Exiv2 key and says whether the field with the libvips
    // name should survive. The byte counts are given because the literals contain zero bytes, at
    // which QByteArray would otherwise stop.
    const struct {
        const char *key;
        QByteArray value;
        const char *field; // as libvips names it
        bool kept;
    } cases[] = {
        { "Exif.Photo.MakerNote",
          QByteArray("Apple iOS\0\0\x01MM\0\0", 16) + QByteArray("apple-private-data"),
          "exif-ifd2-MakerNote",
          true },
        { "Exif.Photo.MakerNote",
          QByteArray("OSTRELMK\0", 9) + QByteArray("camera-preview"),
          "exif-ifd2-MakerNote",
          false },
        { "Exif.Image.ImageResources",
          QByteArray("8BIM\x04\x0c\0\0\0\0\0\x0e", 12) + QByteArray("ifd0-thumbnail"),
          "exif-ifd0-ImageResources",
          false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QString path = dir.filePath(QStringLiteral("carrier.jpg"));
        makeMarkerJpeg(path, QSize(40, 30));
        {
            // The existing metadata is read first because writeMetadata() replaces what the file
            // holds; without that step the make and position checked below would be lost. The
            // surrounding scope releases the Exiv2 handle before the file is opened again.
            auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            file->readMetadata();
            // The undefined type stores the bytes as they are, with no text or number conversion,
            // so they can be compared exactly later.
            const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(c.value.constData()),
                                         long(c.value.size()),
                                         Exiv2::invalidByteOrder,
                                         Exiv2::undefined);
            file->exifData().add(Exiv2::ExifKey(c.key), &value);
            file->writeMetadata();
        }
        const ImageProperties properties = ImageIOKit::properties(ImageIOKit::source(QUrl::fromLocalFile(path)), 0);
        ASSERT_TRUE(properties.contains(c.field));
        // The last 14 bytes are a recognisable piece of each payload: all of "camera-preview" and
        // "ifd0-thumbnail", and "e-private-data" from the Apple row. Finding them first in the
        // loaded block shows that the search works before it is used to prove removal.
        const QByteArray tail = c.value.right(14);
        ASSERT_TRUE(properties.blob("exif-data")->contains(tail));

        const ImageProperties kept = ImageIOKit::keptMetadata(properties, false);
        EXPECT_EQ(kept.contains(c.field), c.kept);
        // The raw block is searched as well as the field list. Removing only the directory entry
        // would satisfy the check above while the payload stayed in the bytes.
        EXPECT_EQ(kept.blob("exif-data")->contains(tail), c.kept);
        // Only the maker's note rows can be read back this way; a dropped note is expected as an
        // empty array.
        if (QByteArray(c.field) == "exif-ifd2-MakerNote") {
            EXPECT_EQ(ExifBlock::makerNote(*kept.blob("exif-data")), c.kept ? c.value : QByteArray());
        }
        // The rest of Exif stays either way.
        EXPECT_TRUE(kept.contains("exif-ifd0-Make"));
        EXPECT_TRUE(kept.contains("exif-ifd3-GPSLatitude"));
        // All rows use the same file name, so the file is removed before the next row makes its
        // own.
        QFile::remove(path);
    }
}

TEST(ImageIOKit, RedrawsAndFitsIntoSquares)
{
    const Image picture = Image::fromQImage(markerPicture(QSize(100, 50)));
    // Fractional sizes become whole pixels and never fall to zero: 99.5 gives 100 and 0.2 gives 1.
    const auto redrawn = ImageIOKit::redraw(picture, false, 99.5, 0.2);
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(QSize(redrawn->width(), redrawn->height()), QSize(100, 1));

    // The shape is kept: 100 × 50 scaled by 0.64 is 64 × 32, which leaves 16 transparent rows
    // above and 16 below. Rows 2 and 61 fall in those bands, row 32 in the picture, and the point
    // (4, 20) lies four rows below its top edge, inside the red marker.
    const auto square = ImageIOKit::squareIcon(picture, 64);
    ASSERT_TRUE(square);
    EXPECT_EQ(QSize(square->width(), square->height()), QSize(64, 64));
    ASSERT_TRUE(square->hasAlpha());
    const QImage pixels = square->toQImage();
    EXPECT_EQ(pixels.pixelColor(32, 2).alpha(), 0);  // band above
    EXPECT_EQ(pixels.pixelColor(32, 61).alpha(), 0); // band below
    EXPECT_EQ(pixels.pixelColor(32, 32).alpha(), 255);
    EXPECT_TRUE(near(pixels.pixelColor(4, 20), markerRed));
}

// A JPEG that only gets smaller is decoded at 1/2, 1/4 or 1/8 of its size,
// the strongest that leaves enough pixels, turned as it was loaded.
TEST(ImageIOKit, ScaledDownJpegsAreDecodedSmaller)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    const QString png = dir.filePath(QStringLiteral("plain.png"));
    makeMarkerJpeg(plain, QSize(1000, 800));
    makeMarkerJpeg(turned, QSize(800, 1000), { 6, false, false, false, false, std::nullopt });
    makePlainPicture(png, QSize(1000, 800), Qt::darkCyan);
    // Gives the full upright picture; the limit of 0 has no effect because the last argument is
    // true.
    const auto uprightOf = [](const QString &path) {
        return ImageIOKit::image(ImageIOKit::source(QUrl::fromLocalFile(path)), 0, 0, true);
    };
    // The wanted size is a minimum for both sides, and an empty decoded size means that no smaller
    // decode is on offer, so the caller must work from the picture it has.
    struct Case {
        const char *name;
        Image picture;
        QSize wanted;
        std::optional<QSize> decoded;
    };
    // For 300 × 200, half of 1000 × 800 is 500 × 400, while a quarter is 250 × 200 and too narrow.
    // For 120 × 100, an eighth is 125 × 100 and still enough. A width of 600 exceeds even the half
    // size. The turned picture meets 200 × 250 exactly at a quarter. The last row has the right
    // pixels, but a copied libvips image no longer counts as the one loaded from the file.
    const Case cases[] = {
        { "half", ImageIOKit::fullImage(ImageIOKit::source(QUrl::fromLocalFile(plain)), 0), { 300, 200 }, QSize(500, 400) },
        { "eighth", uprightOf(plain), { 120, 100 }, QSize(125, 100) },
        { "too large to shrink", uprightOf(plain), { 600, 100 }, std::nullopt },
        { "turned upright", uprightOf(turned), { 200, 250 }, QSize(200, 250) },
        { "not a JPEG", uprightOf(png), { 100, 80 }, std::nullopt },
        { "not as the file gave it", Image(uprightOf(plain).vips().copy()), { 100, 80 }, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Image> smaller = c.picture.decodedAtLeast(c.wanted.width(), c.wanted.height());
        // Both must agree on being present, because the expected size is dereferenced whenever a
        // smaller picture was returned.
        ASSERT_EQ(smaller.has_value(), c.decoded.has_value());
        if (smaller) {
            EXPECT_EQ(QSize(smaller->width(), smaller->height()), *c.decoded);
            EXPECT_TRUE(showsUprightMarker(smaller->toQImage()));
        }
    }

    // Redrawn through the smaller decode, at exactly the size asked for.
    const auto redrawn = ImageIOKit::redraw(uprightOf(turned), false, 300, 375);
    // A quarter of 800 × 1000 is 200 × 250, too small for this request, so the half size of 400 ×
    // 500 is the strongest decode that can serve and still has to be resized to 300 × 375.
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(QSize(redrawn->width(), redrawn->height()), QSize(300, 375));
    EXPECT_TRUE(showsUprightMarker(redrawn->toQImage()));
}

TEST(ImageIOKit, BitmapContextsAreSRGBCanvases)
{
    // A width of 0 is raised to 1, since a QImage without width is null and cannot be painted on.
    // Passing true asks for an opaque canvas, whose fourth byte is unused.
    const QImage opaque = ImageIOKit::bitmapContext(0, 5, true);
    EXPECT_EQ(opaque.size(), QSize(1, 5));
    EXPECT_EQ(opaque.format(), QImage::Format_RGBX8888);
    const QImage clear = ImageIOKit::bitmapContext(8, 8, false);
    EXPECT_EQ(clear.format(), QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has uninitialised memory, so a canvas with alpha must be cleared before anyone
    // draws on it.
    EXPECT_EQ(clear.pixelColor(3, 3).alpha(), 0);
    EXPECT_EQ(clear.colorSpace(), ImageIOKit::sRGB());

    // Drawing with QPainter and handing the result to libvips converts once,
    // keeping straight colours.
    QImage canvas = ImageIOKit::bitmapContext(10, 10, false);
    {
        // The scope ends the painter before the canvas is read. Premultiplied, 200 at alpha 128 is
        // stored as about 100, so the conversion has to divide by alpha exactly once to get 200
        // back.
        QPainter painter(&canvas);
        painter.fillRect(QRect(0, 0, 10, 10), QColor(200, 100, 50, 128));
    }
    const Image image = Image::fromQImage(canvas);
    ASSERT_TRUE(image.hasAlpha());
    const QImage back = image.toQImage();
    const QColor pixel = back.pixelColor(5, 5);
    // Alpha is checked by itself because the reference colour in the next line is opaque.
    EXPECT_NEAR(pixel.alpha(), 128, 1);
    EXPECT_TRUE(near(pixel, QColor(200, 100, 50), 2));
}

// A type that cannot be written names the type; a file that cannot be
// written, with a writer that works, names the file.
TEST(ImageIOKit, WriteFailuresNameTheTypeOrTheFile)
{
    TempDir dir;
    const Image picture = Image::fromQImage(markerPicture(QSize(8, 8)));
    const QList<ImageFrame> frames { { picture, ImageProperties() } };
    // The folder "gone" is never made, so the PNG writer is available but has nowhere to put the
    // file.
    const QUrl vanished = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone/out.png")));
    EXPECT_EQ(catchActionError([&] { ImageIOKit::write(frames, vanished, QStringLiteral("public.png")); }),
              ActionError::cannotWrite(QStringLiteral("out.png")));
    const QUrl target = QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.x")));
    EXPECT_EQ(catchActionError([&] { ImageIOKit::write(frames, target, QStringLiteral("com.example.nothing")); }),
              ActionError::encoderUnavailable(QStringLiteral("com.example.nothing")));
    // An empty frame list is reported as an unavailable encoder too, here with the format's short
    // name instead of its type identifier.
    EXPECT_EQ(catchActionError([&] { ImageIOKit::write({}, target, QStringLiteral("public.png")); }),
              ActionError::encoderUnavailable(QStringLiteral("PNG")));

    const QUrl good = QUrl::fromLocalFile(dir.filePath(QStringLiteral("good.png")));
    // The same frames and type succeed with a usable target, which shows that the failures above
    // came from the arguments changed there.
    ImageIOKit::write(frames, good, QStringLiteral("public.png"));
    EXPECT_EQ(readPicture(good.toLocalFile()).size(), QSize(8, 8));
}

TEST(ImageIOKit, CancellationStopsAWriteMidway)
{
    // libvips computes on demand, so the noise below is only a recipe until the writer asks for
    // it. It amounts to 144 million samples that hardly compress, which keeps the write running
    // long enough to interrupt.
    TempDir dir;
    // Pixels made while they are written, slowly enough to be caught.
    const Image noise(vips::VImage::gaussnoise(12000, 12000)
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W)));
    const QString path = dir.filePath(QStringLiteral("noise.png"));
    ostrel::foundation::CancellationSource cancel;
    std::exception_ptr outcome;
    // The flag is atomic because the test thread polls it while the writer runs. The exception
    // pointer needs no such protection, as it is read only after join().
    std::atomic<bool> done { false };
    std::thread writer([&] {
        // An exception that left the thread function would end the whole process, so it is carried
        // over and rethrown in the test thread.
        try {
            ImageIOKit::write({ { noise, ImageProperties() } }, QUrl::fromLocalFile(path), QStringLiteral("public.png"), {},
                              cancel.token());
        } catch (...) {
            outcome = std::current_exception();
        }
        done = true;
    });
    // The first bytes in the file show that writing has begun, so the cancellation lands in the
    // middle of it. The flag ends the wait early if the write returns or fails before that.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0 || done; }, std::chrono::seconds(60)));
    cancel.cancel();
    writer.join();
    ASSERT_TRUE(outcome);
    EXPECT_THROW(std::rethrow_exception(outcome), ostrel::foundation::CancelledError);
}

TEST(ImageIOKit, ReadsTheIconFilesItWrites)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    makePlainPicture(png, QSize(300, 300), QColor(200, 40, 90));
    const ImageSource source = ImageIOKit::source(QUrl::fromLocalFile(png));
    const Image picture = ImageIOKit::fullImage(source, 0);
    for (const ImageFormat *format : { &ImageFormat::ico(), &ImageFormat::icns() }) {
        SCOPED_TRACE(format->id.toStdString());
        const QUrl icon = QUrl::fromLocalFile(dir.filePath(QStringLiteral("logo.") + format->ext));
        QList<ImageFrame> squares;
        // One square is made for each side in the table, in table order. The reading loop relies
        // on this, comparing entry i with size i.
        for (int side : *format->iconSizes) {
            squares.append({ *ImageIOKit::squareIcon(picture, side), ImageProperties() });
        }
        ImageIOKit::write(squares, icon, format->utType);
        const ImageSource read = ImageIOKit::source(icon);
        ASSERT_EQ(read.count(), format->iconSizes->size());
        for (int i = 0; i < read.count(); ++i) {
            const Image entry = ImageIOKit::fullImage(read, i);
            EXPECT_EQ(entry.width(), format->iconSizes->at(i));
            // The picture has one colour throughout, so the centre of an entry of any size must
            // show it, within a small allowance for resizing and encoding.
            EXPECT_TRUE(near(entry.toQImage().pixelColor(entry.width() / 2, entry.height() / 2), QColor(200, 40, 90), 3));
        }
    }
}
