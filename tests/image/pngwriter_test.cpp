/*
 * Saves generated pictures with `PngWriter`, reads them back through libvips and compares pixels,
 * layout, file size and metadata. The pictures are made by two helpers, one giving noise that
 * compresses badly and one giving flat blocks that compress well, and are then tagged with the
 * interpretation they stand for. libvips' own saver writes the same pixels to give the size to
 * measure against. The libvips runtime has to be set up before the first picture is built.
 */
#include "image/imageiokit.h"
#include "image/pngwriter.h"
#include "image/vipsruntime.h"

#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vips/vips8>

using namespace ostrel::image;
using namespace ostrel::test;
using vips::VImage;

namespace {

// Each band gets its own noise plane, so the bands differ from one another. Values beyond the
// range of `format` are clipped by the cast.
VImage noise(int width, int height, int bands, VipsBandFormat format, double sigma)
{
    std::vector<VImage> planes;
    for (int i = 0; i < bands; ++i) {
        planes.push_back(VImage::gaussnoise(width, height, VImage::option()->set("mean", 128.0)->set("sigma", sigma)));
    }
    VImage all = planes.size() == 1 ? planes.front() : VImage::bandjoin(planes);
    // 16-bit pictures are scaled to use more of their range: mean 128 becomes 25600, and a sigma
    // of 20 becomes 4000.
    return format == VIPS_FORMAT_USHORT ? (all * 200).cast(format) : all.cast(format);
}

// Flat colours in repeated blocks, like a screenshot or a drawing.
VImage blocks(int width, int height, int bands)
{
    const VImage xy = VImage::xyz(width, height);
    // Blocks are 40 wide and 24 high, numbered 0 to 3. Pixel (90, 30) lies in column 2, row 1, and
    // 2 ^ 1 = 3.
    const VImage pattern = ((xy[0] / 40).cast(VIPS_FORMAT_INT) ^ (xy[1] / 24).cast(VIPS_FORMAT_INT)) & 3;
    std::vector<VImage> planes;
    for (int i = 0; i < bands; ++i) {
        // Each band has its own step, so the blocks are coloured and not grey. The fourth band,
        // with step 150, takes 0, 150, 300 and 450, which the cast below clips to 0, 150, 255 and
        // 255.
        planes.push_back(pattern * (60 + 30 * i));
    }
    return (planes.size() == 1 ? planes.front() : VImage::bandjoin(planes)).cast(VIPS_FORMAT_UCHAR);
}

// Changes the tag only; the pixel values are not converted.
VImage as(VImage image, VipsInterpretation interpretation)
{
    return image.copy(VImage::option()->set("interpretation", interpretation));
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

// Every kind of picture the PNG format holds comes back pixel for pixel,
// whichever compressor the rows went to, and no larger than libvips' own
// saver makes it.
TEST(PngWriter, WritesEveryPictureExactlyAndNoLarger)
{
    VipsRuntime::ensure();
    struct Case {
        const char *name;
        VImage picture;
    };
    const Case cases[] = {
        { "photo-like noise", as(noise(700, 500, 3, VIPS_FORMAT_UCHAR, 40), VIPS_INTERPRETATION_sRGB) },
        { "flat blocks with alpha", as(blocks(900, 600, 4), VIPS_INTERPRETATION_sRGB) },
        { "16-bit colour", as(noise(300, 200, 3, VIPS_FORMAT_USHORT, 20), VIPS_INTERPRETATION_RGB16) },
        { "grey with alpha", as(blocks(333, 211, 2), VIPS_INTERPRETATION_B_W) },
        { "grey noise", as(noise(640, 480, 1, VIPS_FORMAT_UCHAR, 10), VIPS_INTERPRETATION_B_W) },
        { "one pixel", as(blocks(1, 1, 3), VIPS_INTERPRETATION_sRGB) },
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Computed once, so both writers see the same pixels.
        const VImage picture = c.picture.copy_memory();
        const QString ours = dir.filePath(QStringLiteral("ours.png"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.png"));
        PngWriter::save(picture, ours);
        picture.pngsave(QFile::encodeName(theirs).constData());

        const VImage back = VImage::new_from_file(QFile::encodeName(ours).constData());
        // Size, bands and format are asserted first, because the subtraction below means little
        // between pictures of different layout.
        ASSERT_EQ(back.width(), picture.width());
        ASSERT_EQ(back.height(), picture.height());
        ASSERT_EQ(back.bands(), picture.bands());
        ASSERT_EQ(back.format(), picture.format());
        // libvips subtracts into a wider signed format, so negative differences survive until
        // `abs()`, and a maximum of 0 means that no sample differs.
        EXPECT_EQ((back - picture).abs().max(), 0.0);
        // Two per cent of slack: against a file of 100000 bytes, ours may have up to 102000.
        EXPECT_LE(double(sizeOf(ours)), double(sizeOf(theirs)) * 1.02) << sizeOf(ours) << " against " << sizeOf(theirs);
    }
}

// The colour profile and the resolution travel with the pixels, as
// libvips' own saver writes them.
TEST(PngWriter, KeepsTheProfileAndResolution)
{
    VipsRuntime::ensure();
    VipsBlob *profile = VImage::profile_load("srgb");
    VImage picture = as(blocks(120, 80, 3), VIPS_INTERPRETATION_sRGB).copy_memory();
    // libvips counts resolution in pixels per millimetre, so 300 per inch is about 11.81.
    picture = picture.copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 300 / 25.4));
    // The bytes are copied into the picture, so it does not depend on `profile`, which is still
    // needed for the comparison below.
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, VIPS_AREA(profile)->data,
                             VIPS_AREA(profile)->length);

    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("profiled.png"));
    PngWriter::save(picture, path);
    const VImage back = VImage::new_from_file(QFile::encodeName(path).constData());
    size_t length = 0;
    const void *data = back.get_blob(VIPS_META_ICC_NAME, &length);
    ASSERT_EQ(length, VIPS_AREA(profile)->length);
    EXPECT_EQ(QByteArray(static_cast<const char *>(data), qsizetype(length)),
              QByteArray(static_cast<const char *>(VIPS_AREA(profile)->data), qsizetype(length)));
    // PNG stores whole pixels per metre, so 300 per inch comes back slightly rounded.
    EXPECT_NEAR(back.xres() * 25.4, 300.0, 0.5);
    vips_area_unref(VIPS_AREA(profile));
}
