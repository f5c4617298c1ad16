// JPEG pixels as libjpeg makes them: every kind of JPEG decodes to the pixels
// libvips' own loader gives, at every scale, streamed or whole; and a JPEG
// that libjpeg recovers (as djpeg does, with a warning) converts to libjpeg's
// own pixels every time, however libvips' workers take its strips.

#include "image/imageconvertaction.h"
#include "image/imageformat.h"
#include "image/imageiokit.h"
#include "image/vipsruntime.h"

#include "imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <vips/vips8>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

using namespace ostrel::image;
using namespace ostrel::test;
using vips::VImage;

namespace {

QByteArray pixelsOf(const VImage &image)
{
    size_t size = 0;
    void *memory = image.write_to_memory(&size);
    const QByteArray bytes(static_cast<const char *>(memory), qsizetype(size));
    g_free(memory);
    return bytes;
}

struct Messages {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Messages *>(info->err)->jump, 1);
}

void warned(j_common_ptr, int) { }

// The RGB rows djpeg writes for `jpeg` with its default settings: libjpeg's
// decode, its warnings let be. Empty when libjpeg gives up.
QByteArray djpegPixels(const QByteArray &jpeg)
{
    jpeg_decompress_struct info {};
    Messages messages {};
    info.err = jpeg_std_error(&messages.manager);
    messages.manager.error_exit = failed;
    messages.manager.emit_message = warned;
    jpeg_create_decompress(&info);
    std::vector<JSAMPLE> pixels;
    if (setjmp(messages.jump) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        const size_t row = size_t(info.output_width) * size_t(info.output_components);
        pixels.resize(row * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW at = pixels.data() + row * info.output_scanline;
            jpeg_read_scanlines(&info, &at, 1);
        }
        jpeg_finish_decompress(&info);
    } else {
        pixels.clear();
    }
    jpeg_destroy_decompress(&info);
    return QByteArray(reinterpret_cast<const char *>(pixels.data()), qsizetype(pixels.size()));
}

// The RGB rows of a picture file as libvips reads it (the PNG we write).
QByteArray rgbOf(const QString &path)
{
    const QImage picture = readPicture(path).convertToFormat(QImage::Format_RGB888);
    QByteArray rows;
    for (int y = 0; y < picture.height(); ++y) {
        rows.append(reinterpret_cast<const char *>(picture.constScanLine(y)), qsizetype(picture.width()) * 3);
    }
    return rows;
}

// The offsets of the restart markers in a JPEG's scan.
QList<qsizetype> restartMarkers(const QByteArray &jpeg)
{
    QList<qsizetype> found;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0 && at + 1 < jpeg.size(); ++at) {
        const auto code = static_cast<unsigned char>(jpeg[at + 1]);
        if (static_cast<unsigned char>(jpeg[at]) == 0xFF && code >= 0xD0 && code <= 0xD7) {
            found.append(at);
        }
    }
    return found;
}

} // namespace

TEST(JpegDecode, GivesLibvipsOwnPixelsForEveryKindOfJpeg)
{
    VipsRuntime::ensure();
    TempDir dir;
    const VImage picture = grain(203, 151);
    makeCmykJpeg(dir.filePath(QStringLiteral("print.jpg")), QSize(120, 90));
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "baseline 4:2:0", savedAs(picture, ".jpg[Q=90]") },
        { "4:4:4", savedAs(picture, ".jpg[Q=95,subsample_mode=off]") },
        { "progressive", savedAs(picture, ".jpg[interlace]") },
        { "restart intervals", savedAs(picture, ".jpg[restart_interval=3]") },
        { "grey", savedAs(picture.colourspace(VIPS_INTERPRETATION_B_W), ".jpg") },
        { "CMYK from Photoshop's inverted kind", readAll(dir.filePath(QStringLiteral("print.jpg"))) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case.jpg"));
        dir.write(QStringLiteral("case.jpg"), c.bytes);
        const QByteArray file = path.toUtf8();
        const ImageSource source = ImageIOKit::source(QUrl::fromLocalFile(path));
        const VImage own = VImage::jpegload(file.constData(), VImage::option()->set("fail_on", VIPS_FAIL_ON_NONE));
        for (const ImageSource::Access access : { ImageSource::Access::sequential, ImageSource::Access::random }) {
            const Image decoded = source.decode(0, access);
            ASSERT_EQ(decoded.vips().bands(), own.bands());
            EXPECT_EQ(decoded.vips().interpretation(), own.interpretation());
            EXPECT_TRUE(pixelsOf(decoded.vips()) == pixelsOf(own));
            // Smaller, as libjpeg scales while it decodes.
            for (const int shrink : { 2, 4, 8 }) {
                const VImage scaled = VImage::jpegload(
                    file.constData(), VImage::option()->set("fail_on", VIPS_FAIL_ON_NONE)->set("shrink", shrink));
                const auto smaller = decoded.decodedAtLeast(scaled.width(), scaled.height());
                ASSERT_TRUE(smaller) << shrink;
                EXPECT_EQ(smaller->width(), scaled.width());
                EXPECT_TRUE(pixelsOf(smaller->vips()) == pixelsOf(scaled)) << shrink;
            }
        }
        EXPECT_TRUE(source.decodesCleanly(0));
    }
}

// A camera's stray byte before a restart marker ("1 extraneous bytes before
// marker 0xd5") and a baseline scan header whose spectral end is not 63:
// libjpeg warns and recovers both without loss, and so does every
// conversion, ten times over, with several files at once.
TEST(JpegDecode, ARecoveredJpegConvertsToLibjpegsPixelsEveryTime)
{
    VipsRuntime::ensure();
    TempDir dir;
    const VImage picture = grain(1200, 900);
    const QByteArray whole = savedAs(picture, ".jpg[Q=90,restart_interval=4]");
    const QList<qsizetype> restarts = restartMarkers(whole);
    ASSERT_GT(restarts.size(), 100);
    QByteArray strayByte = whole;
    strayByte.insert(restarts[restarts.size() / 2], '\x42');
    QByteArray spectralEnd = savedAs(picture, ".jpg[Q=90]");
    const qsizetype scan = spectralEnd.indexOf("\xFF\xDA");
    const int components = static_cast<unsigned char>(spectralEnd[scan + 4]);
    const qsizetype se = scan + 5 + 2 * components + 1;
    ASSERT_EQ(static_cast<unsigned char>(spectralEnd[se]), 63);
    spectralEnd[se] = 0;

    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray recovered; // what djpeg writes of the same picture undamaged
    };
    const Case cases[] = {
        { "a stray byte before a restart marker", strayByte, djpegPixels(whole) },
        { "a baseline scan ending at coefficient 0", spectralEnd, djpegPixels(spectralEnd) },
    };
    const ImageConvertAction toPng(ImageFormat::png());
    int kind = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++kind;
        const QByteArray djpeg = djpegPixels(c.bytes);
        ASSERT_EQ(djpeg.size(), qsizetype(1200) * 900 * 3);
        EXPECT_TRUE(djpeg == c.recovered);
        QList<QUrl> copies;
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("photo-%1.jpg").arg(i);
            dir.write(name, c.bytes);
            copies.append(dir.url(name));
        }
        for (int round = 0; round < 10; ++round) {
            const QString out = dir.mkdir(QStringLiteral("round-%1-%2").arg(kind).arg(round));
            const RunRecord run = runAction(toPng, copies, out);
            ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
            ASSERT_EQ(run.result->outputs.size(), copies.size());
            for (const QUrl &output : run.result->outputs) {
                EXPECT_TRUE(rgbOf(output.toLocalFile()) == djpeg) << round << ' ' << nameOf(output).toStdString();
            }
        }
    }
}
