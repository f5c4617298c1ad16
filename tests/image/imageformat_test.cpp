/*
 * Compares the picture format table with a second copy written out as literals, then checks what
 * is built on it: lookup by id, equality and hashing, matching by content type, and the list of
 * writable formats. The order of the rows matters throughout, because rows are compared by index
 * and writable formats must keep the same sequence. The matching test writes real pictures, since
 * their types are taken from files on disk.
 */
#include "image/imageformat.h"

#include "actions/filekind.h"

#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace ostrel::image;
using ostrel::actions::ContentType;
using ostrel::actions::FileKind;
using Encoder = ImageFormat::Encoder;

namespace {

// One expected row, kept as plain literals and not built from ImageFormat, so that a change to the
// real table shows up as a failure here.
struct Row {
    const char16_t *id;
    const char16_t *label;
    const char16_t *utType;
    const char16_t *ext;
    bool lossy;
    bool alpha;
    bool frames;
    Encoder encoder;
    // Empty stands for a format without icon sizes, for which ImageFormat holds no list at all.
    QList<int> iconSizes;
};

// The rows stand in the order of ImageFormat::all(), and a new format has to be added at the same
// place in both.
const Row kTable[] = {
    { u"jpeg", u"JPEG", u"public.jpeg", u"jpg", true, false, false, Encoder::imageIO, {} },
    { u"png", u"PNG", u"public.png", u"png", false, true, false, Encoder::imageIO, {} },
    { u"heic", u"HEIC", u"public.heic", u"heic", true, true, false, Encoder::imageIO, {} },
    { u"webp", u"WebP", u"org.webmproject.webp", u"webp", true, true, false, Encoder::webp, {} },
    { u"pdf", u"PDF", u"com.adobe.pdf", u"pdf", false, true, true, Encoder::pdf, {} },
    { u"tiff", u"TIFF", u"public.tiff", u"tiff", false, true, true, Encoder::imageIO, {} },
    { u"gif", u"GIF", u"com.compuserve.gif", u"gif", false, true, true, Encoder::imageIO, {} },
    { u"avif", u"AVIF", u"public.avif", u"avif", true, true, false, Encoder::imageIO, {} },
    { u"ico", u"ICO", u"com.microsoft.ico", u"ico", false, true, true, Encoder::imageIO, { 16, 32, 48, 64, 128, 256 } },
    { u"icns",
      u"ICNS",
      u"com.apple.icns",
      u"icns",
      false,
      true,
      true,
      Encoder::imageIO,
      { 16, 32, 64, 128, 256, 512, 1024 } },
    { u"bmp", u"BMP", u"com.microsoft.bmp", u"bmp", false, false, false, Encoder::imageIO, {} },
    { u"jp2", u"JPEG 2000", u"public.jpeg-2000", u"jp2", true, true, false, Encoder::imageIO, {} },
};

} // namespace

TEST(ImageFormat, TableHoldsTheTwelveRowsInOrder)
{
    const QList<ImageFormat> &all = ImageFormat::all();
    // This stops the test on a wrong count, before the loop could read past the end of either
    // table.
    ASSERT_EQ(all.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const Row &row = kTable[i];
        const ImageFormat &format = all[i];
        SCOPED_TRACE(format.id.toStdString());
        EXPECT_EQ(format.id, QString::fromUtf16(row.id));
        EXPECT_EQ(format.label, QString::fromUtf16(row.label));
        EXPECT_EQ(format.utType, QString::fromUtf16(row.utType));
        EXPECT_EQ(format.ext, QString::fromUtf16(row.ext));
        EXPECT_EQ(format.lossy, row.lossy);
        EXPECT_EQ(format.supportsAlpha, row.alpha);
        EXPECT_EQ(format.supportsFrames, row.frames);
        EXPECT_EQ(format.encoder, row.encoder);
        // A missing list and an empty one are different things: a format that is no icon must hold
        // no value, and an icon format must hold its sizes.
        EXPECT_EQ(format.iconSizes.has_value(), !row.iconSizes.isEmpty());
        if (format.iconSizes) {
            EXPECT_EQ(*format.iconSizes, row.iconSizes);
        }
    }
    // The named constants are the rows.
    EXPECT_EQ(ImageFormat::jpeg(), all[0]);
    EXPECT_EQ(ImageFormat::webp(), all[3]);
    EXPECT_EQ(ImageFormat::ico(), all[8]);
    EXPECT_EQ(ImageFormat::jp2(), all[11]);
}

// An id is matched letter for letter. The extension is no substitute: the row with the id jpeg has
// the extension jpg, and looking up jpg finds nothing.
TEST(ImageFormat, ByIDIsExact)
{
    ASSERT_TRUE(ImageFormat::byID(u"jpeg"));
    EXPECT_EQ(ImageFormat::byID(u"jpeg")->ext, u"jpg");
    EXPECT_FALSE(ImageFormat::byID(u"JPEG"));
    EXPECT_FALSE(ImageFormat::byID(u"jpg"));
}

TEST(ImageFormat, EqualityAndHashCoverTheIconSizes)
{
    ImageFormat a = ImageFormat::ico();
    ImageFormat b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The list in b gains a seventh size while a keeps its six, so the two now differ in nothing
    // but their icon sizes.
    b.iconSizes->append(512);
    EXPECT_NE(a, b);
    ImageFormat c = a;
    c.iconSizes.reset();
    EXPECT_NE(a, c);
    // A set drops equal elements, so a size of 12 shows that no two rows are equal.
    QSet<ImageFormat> set(ImageFormat::all().begin(), ImageFormat::all().end());
    EXPECT_EQ(set.size(), 12);
}

TEST(ImageFormat, MatchesByContentTypeWithHeifAsHeic)
{
    ostrel::test::TempDir dir;
    const QString heif = dir.filePath(QStringLiteral("still.heif"));
    const QString heic = dir.filePath(QStringLiteral("still.heic"));
    const QString avif = dir.filePath(QStringLiteral("still.avif"));
    const QString png = dir.filePath(QStringLiteral("still.png"));
    ostrel::test::makePlainPicture(heic, QSize(32, 32), Qt::red);
    // The same bytes under both extensions, so the name is all that sets the two files apart.
    QFile::copy(heic, heif);
    ostrel::test::makePlainPicture(avif, QSize(32, 32), Qt::red);
    ostrel::test::makePlainPicture(png, QSize(32, 32), Qt::red);

    const auto typeOf = [](const QString &path) { return FileKind::contentType(QUrl::fromLocalFile(path)); };
    EXPECT_TRUE(ImageFormat::heic().matches(typeOf(heif)));
    EXPECT_TRUE(ImageFormat::heic().matches(typeOf(heic)));
    // AVIF is built on the same container as HEIC, yet it has its own row and must not be taken
    // for HEIC.
    EXPECT_FALSE(ImageFormat::heic().matches(typeOf(avif)));
    EXPECT_TRUE(ImageFormat::avif().matches(typeOf(avif)));
    EXPECT_TRUE(ImageFormat::png().matches(typeOf(png)));
    EXPECT_FALSE(ImageFormat::jpeg().matches(typeOf(png)));
    // The row's own extension is jpg. The match still holds because it goes by content type, not
    // by comparing extensions.
    EXPECT_TRUE(ImageFormat::jpeg().matches(ContentType::fromExtension(u"jpeg")));
    EXPECT_TRUE(ImageFormat::pdf().matches(ContentType::fromExtension(u"pdf")));
}

TEST(ImageFormat, WritableKeepsTableOrderWithWebPAndPDFAlways)
{
    const QList<ImageFormat> writable = ImageFormat::writable();
    ASSERT_TRUE(writable.contains(ImageFormat::webp()));
    ASSERT_TRUE(writable.contains(ImageFormat::pdf()));
    // Starting at -1 lets row 0 pass. Each position must then be greater than the one before,
    // which rules out a changed order and duplicates, and also a format missing from the table,
    // for which indexOf gives -1.
    qsizetype last = -1;
    for (const ImageFormat &format : writable) {
        const qsizetype at = ImageFormat::all().indexOf(format);
        EXPECT_GT(at, last) << format.id.toStdString();
        last = at;
    }
    // The build's libraries (scripts/packages.txt) write every format,
    // BMP, ICO and ICNS through writers of our own.
    EXPECT_EQ(writable.size(), 12);
}
