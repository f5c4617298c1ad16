/*
 * Encodes pictures to WebP in memory and checks the size limit, the choice of effort, the pixels
 * and cancellation. Where pixels matter, the bytes are written to a temporary file and decoded
 * from there. The limit and cancellation tests use lazy black pictures, so a refused size costs no
 * memory. The alpha test loads real files through `ImageIOKit`, as its input must carry decoded
 * colour and transparency.
 */
#include "image/imageiokit.h"
#include "image/webpencoder.h"

#include "foundation/cancellation.h"
#include "localisation/l10n.h"

#include "imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;

namespace {

Image blank(int width, int height)
{
    // Lazy: no pixel exists until something reads them.
    return Image(vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
}

QImage decodeWebP(const QByteArray &bytes, const TempDir &dir, const QString &name)
{
    const QString path = dir.write(name, bytes);
    return readPicture(path);
}

} // namespace

TEST(WebPEncoder, SizeLimitIsCheckedBeforeAnyPixelIsMade)
{
    TempDir dir;
    // 16383 is the longest side the WebP format allows, so this must encode while 16384 on either
    // side is refused below.
    const QByteArray edge = WebPEncoder::encode(blank(16383, 100), true, 10);
    EXPECT_EQ(decodeWebP(edge, dir, QStringLiteral("edge.webp")).size(), QSize(16383, 100));

    const ActionError tooLarge = ActionError::failed(ostrel::localisation::L10n::lookup(u"error.webpTooLarge"));
    EXPECT_EQ(catchActionError([] { WebPEncoder::encode(blank(16384, 100), false, 85); }), tooLarge);
    EXPECT_EQ(catchActionError([] { WebPEncoder::encode(blank(100, 16384), false, 85); }), tooLarge);
    // Ten gigapixels: refused at once, without a 40 GB buffer.
    EXPECT_EQ(catchActionError([] { WebPEncoder::encode(blank(100000, 100000), false, 85); }), tooLarge);
}

TEST(WebPEncoder, MethodFollowsPictureSize)
{
    struct Case {
        bool lossless;
        int width;
        int height;
        int method;
    };
    // The choice goes by pixel count, and each limit is inclusive. Lossy: 4000 × 2000 = 8 million
    // still gets 4, one more row gets 3, and beyond 24 million it is 2. Lossless drops from 3 to 1
    // just past 12 million.
    const Case cases[] = {
        { false, 4000, 2000, 4 }, { false, 4000, 2001, 3 }, { false, 6000, 4000, 3 }, { false, 6000, 4001, 2 },
        { true, 4000, 3000, 3 },  { true, 4000, 3001, 1 },  { true, 100, 100, 3 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WebPEncoder::method(c.lossless, c.width, c.height), c.method)
            << c.lossless << ' ' << c.width << 'x' << c.height;
    }
}

TEST(WebPEncoder, KeepsStraightAlphaAndOpaquePixels)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("alpha.png"));
    makeAlphaPng(png, QSize(64, 64));
    const Image transparent = ImageIOKit::fullImage(ImageIOKit::source(QUrl::fromLocalFile(png)), 0);

    const QImage lossless = decodeWebP(WebPEncoder::encode(transparent, true, 85), dir, QStringLiteral("a.webp"));
    const QColor half = lossless.pixelColor(48, 16);
    // Exact values can be asked of the lossless file. Colour multiplied by its alpha would show
    // here as about 100, 50, 25 in place of 200, 100, 50.
    EXPECT_EQ(half.alpha(), 128);
    EXPECT_EQ(half.red(), 200);
    EXPECT_EQ(half.green(), 100);
    EXPECT_EQ(half.blue(), 50);
    // Only alpha is checked where the picture is fully transparent, since the colour there cannot
    // be seen.
    EXPECT_EQ(lossless.pixelColor(10, 60).alpha(), 0);

    const QImage lossy = decodeWebP(WebPEncoder::encode(transparent, false, 85), dir, QStringLiteral("b.webp"));
    // Lossy coding may shift values a little, hence the tolerances.
    EXPECT_NEAR(lossy.pixelColor(48, 16).alpha(), 128, 4);
    EXPECT_TRUE(near(lossy.pixelColor(48, 16), QColor(200, 100, 50), 12));

    const QString jpeg = dir.filePath(QStringLiteral("opaque.jpg"));
    makePlainPicture(jpeg, QSize(32, 32), QColor(10, 120, 240));
    const Image opaque = ImageIOKit::fullImage(ImageIOKit::source(QUrl::fromLocalFile(jpeg)), 0);
    const QImage decoded = decodeWebP(WebPEncoder::encode(opaque, false, 85), dir, QStringLiteral("c.webp"));
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            // `ASSERT` ends the test at the first pixel that is not opaque, rather than reporting
            // up to 1024 of them.
            ASSERT_EQ(decoded.pixelColor(x, y).alpha(), 255);
        }
    }
}

TEST(WebPEncoder, StopsWhenCancelled)
{
    ostrel::foundation::CancellationSource source;
    // Cancelling before the call keeps the test free of timing: the token is already raised when
    // encoding starts.
    source.cancel();
    EXPECT_THROW(WebPEncoder::encode(blank(64, 64), false, 85, source.token()), ostrel::foundation::CancelledError);
}
