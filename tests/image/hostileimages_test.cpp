// Pictures that are cut short, named in bytes that are not UTF-8, or written
// onto a disk that refuses the bytes; metadata blocks that are cut short.

#include "image/exifblock.h"
#include "image/imageconvertaction.h"
#include "image/imageiokit.h"
#include "image/imageformat.h"
#include "image/imageresources.h"
#include "image/jpegmetadata.h"
#include "image/pngmetadata.h"

#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include "imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <vips/vips8>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::foundation::LocalFiles;
using ostrel::foundation::LocalPath;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void makeBusyPicture(const QString &path)
{
    ASSERT_TRUE(busyPicture().save(path));
}

} // namespace

// Only a decoder that reached the end of the data counts as having read the
// picture: a cut file fails, naming it, instead of turning out grey.
TEST(HostileImages, TruncatedPicturesFailToRead)
{
    TempDir dir;
    for (const QString &name : { QStringLiteral("cut.jpg"), QStringLiteral("cut.png") }) {
        SCOPED_TRACE(name.toStdString());
        const QString whole = dir.filePath(QStringLiteral("whole.") + name.section(u'.', 1));
        makeBusyPicture(whole);
        const QByteArray data = readAll(whole);
        dir.write(name, data.left(data.size() * 6 / 10));
        QFile::remove(whole);
        const ImageConvertAction action(name.endsWith(u".jpg") ? ImageFormat::png() : ImageFormat::jpeg());
        const RunRecord run = runAction(action, { dir.url(name) });
        ASSERT_TRUE(run.actionError());
        EXPECT_EQ(*run.actionError(), ActionError::cannotRead(name));
        EXPECT_EQ(entries(dir.path()), QStringList { name });
        QFile::remove(dir.filePath(name));
    }
}

// A phone's motion photo (its JPEG, then a video holding no JPEG end marker)
// and a PNG followed by other bytes are the pictures they begin with: they
// convert like them, and the video stays out of a PDF page.
TEST(HostileImages, DataAfterThePicturesEndIsLeftAlone)
{
    TempDir dir;
    const QByteArray video = trailerWithoutJpegEnd(3 * 1024 * 1024);
    struct Case {
        QString source;
        QByteArray trailer;
        ImageFormat target;
    };
    const Case cases[] = {
        { QStringLiteral("motion.jpg"), video, ImageFormat::png() },
        { QStringLiteral("motion.jpg"), video, ImageFormat::pdf() },
        { QStringLiteral("padded.png"), video.left(5000), ImageFormat::tiff() },
        { QStringLiteral("padded.png"), video.left(5000), ImageFormat::pdf() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.source + u" -> " + c.target.id).toStdString());
        const QString whole = dir.filePath(QStringLiteral("whole.") + c.source.section(u'.', 1));
        makeBusyPicture(whole);
        dir.write(c.source, readAll(whole) + c.trailer);
        const QString out = dir.mkdir(QStringLiteral("out-") + c.source + u'-' + c.target.id);
        const RunRecord run = runAction(ImageConvertAction(c.target), { dir.url(c.source) }, out);
        ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
        ASSERT_EQ(run.result->outputs.size(), 1);
        const QString output = run.result->outputs.front().toLocalFile();
        if (c.target.id == u"pdf") {
            EXPECT_LT(QFileInfo(output).size(), video.size() / 3);
        } else {
            EXPECT_EQ(readPicture(output), readPicture(whole));
        }
    }
}

TEST(HostileImages, ANameThatIsNotUtf8Converts)
{
    TempDir dir;
    const QString source = LocalPath::fromBytes(QFile::encodeName(dir.path()) + "/caf\xe9.png");
    makePlainPicture(dir.filePath(QStringLiteral("plain.png")), QSize(30, 20), Qt::blue);
    ASSERT_TRUE(LocalFiles::rename(dir.filePath(QStringLiteral("plain.png")), source));
    const RunRecord run = runAction(ImageConvertAction(ImageFormat::jpeg()), { LocalPath::url(source) });
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    ASSERT_EQ(run.result->outputs.size(), 1);
    const QString output = LocalPath::ofUrl(run.result->outputs.first());
    EXPECT_EQ(LocalPath::bytes(output), QFile::encodeName(dir.path()) + "/caf\xe9.jpg");
    EXPECT_GT(LocalFiles::fileSize(output).value_or(0), 0);
}

// Every writer, libraries' and our own: a write the file system refuses
// partway is the output's failure, named, never a missing encoder, and
// leaves nothing behind.
TEST(HostileImages, AFailedWriteNamesTheOutput)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("busy.png"));
    makeBusyPicture(png);
    // PNG is written from a JPEG (a picture is never converted to its own
    // format), named apart so that no output takes another source's name.
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QImage(png).save(jpeg, "JPEG", 95));
    const WriteLimit limit(512);
    for (const ImageFormat &format : ImageFormat::writable()) {
        SCOPED_TRACE(format.id.toStdString());
        const bool fromJpeg = format.id == u"png";
        const RunRecord run = runAction(ImageConvertAction(format), { QUrl::fromLocalFile(fromJpeg ? jpeg : png) });
        ASSERT_TRUE(run.actionError());
        EXPECT_EQ(*run.actionError(),
                  ActionError::cannotWrite((fromJpeg ? QStringLiteral("photo.") : QStringLiteral("busy.")) + format.ext));
        EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("busy.png"), QStringLiteral("photo.jpg") }));
    }
}

// The metadata rewriters read files and blocks as they come: cut anywhere,
// each answers (none, or what it could make of the bytes) without reading
// past the end. A JPEG or a PNG cut anywhere is refused.
TEST(HostileImages, MetadataRewritersTakeFilesCutAnywhere)
{
    TempDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(jpeg, QSize(48, 32));
    addHiddenPreviews(jpeg);
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    vips::VImage::new_from_file(QFile::encodeName(jpeg).constData()).pngsave(QFile::encodeName(png).constData());
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray jpegFile = bytesOf(jpeg);
    const QByteArray pngFile = bytesOf(png);
    const ImageProperties properties = ImageIOKit::properties(ImageIOKit::source(QUrl::fromLocalFile(jpeg)), 0);
    const QByteArray exif = *properties.blob("exif-data");
    const QByteArray resources = *properties.blob("iptc-data");
    ASSERT_FALSE(ExifBlock::makerNote(exif).isEmpty());
    ASSERT_TRUE(ImageResources::iptcOnly(resources).size() < resources.size());

    for (qsizetype length = 0; length < jpegFile.size(); ++length) {
        EXPECT_FALSE(JpegMetadata::withOnly(jpegFile.left(length), { std::nullopt, true })) << length;
    }
    EXPECT_TRUE(JpegMetadata::withOnly(jpegFile, { std::nullopt, true }));
    for (qsizetype length = 0; length < pngFile.size(); ++length) {
        EXPECT_FALSE(PngMetadata::withOnly(pngFile.left(length), ExifBlock::orientationOnly(6))) << length;
    }
    const auto whole = PngMetadata::withOnly(pngFile, ExifBlock::orientationOnly(6));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->endsWith(pngFile.right(12)));
    for (qsizetype length = 0; length <= exif.size(); ++length) {
        const QByteArray block = exif.left(length);
        EXPECT_EQ(ExifBlock::withoutMakerNote(block).size(), length);
        EXPECT_EQ(ExifBlock::withoutEmbeddedMetadata(block).size(), length);
        EXPECT_EQ(ExifBlock::withoutThumbnail(block).size(), length);
        ExifBlock::makerNote(block);
    }
    for (qsizetype length = 0; length <= resources.size(); ++length) {
        EXPECT_LE(ImageResources::iptcOnly(resources.left(length)).size(), length);
    }
}
