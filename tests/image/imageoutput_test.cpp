/*
 * Checks the way from an input picture to a finished output file: loading it upright with filtered
 * metadata, transforming it, choosing a format and a free name, encoding, and clearing up after a
 * failure. HalfAction is a small transform that runAction() drives through the shared
 * ImageTransformAction code, and the returned record shows outputs, progress and error. Other
 * tests call the ImageOutput functions directly to check one step at a time. Several list the
 * folder afterwards, because a leftover partial file counts as a failure.
 */
#include "image/imageiokit.h"
#include "image/imageoutput.h"
#include "image/imagetransformaction.h"

#include "imagetests.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionDeclaration;
using ostrel::actions::ActionError;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;

namespace {

// Keeps the left half of the picture; or makes one too wide for WebP.
class HalfAction final : public ImageTransformAction {
public:
    // Both switches are off by default, which leaves a plain crop. The first is what needsAlpha()
    // answers and so affects the output format; the second makes transform() return a picture that
    // loads and transforms well but cannot be encoded as WebP.
    explicit HalfAction(bool alpha = false, bool huge = false)
        : ImageTransformAction(ActionDeclaration {
              QStringLiteral("tools.image.half"), ActionMode::tools, QStringLiteral("tool.crop"), QStringLiteral("crop"), 1 })
        , m_alpha(alpha)
        , m_huge(huge)
    {
    }
    // The suffix is joined to the base name of the source, so "holiday" becomes "holiday-cropped".
    QString outputSuffix(const ActionOptions &) const override { return QStringLiteral("cropped"); }
    Image transform(const Image &image, const ActionOptions &) const override
    {
        if (m_huge) {
            // Puts the picture at the left of a canvas 20000 pixels wide. WebP allows at most
            // 16383 pixels a side, so the failure comes from the encoder and not from the
            // transform.
            return Image(image.vips().embed(0, 0, 20000, image.height()));
        }
        // The lower bound matters for a picture one pixel wide: 1 / 2 is 0 in integers, and
        // libvips refuses to extract an area without width.
        return Image(image.vips().extract_area(0, 0, std::max(1, image.width() / 2), image.height()));
    }
    bool needsAlpha() const override { return m_alpha; }

private:
    bool m_alpha;
    bool m_huge;
};

// Hidden files are listed too, so that a scratch file whose name starts with a dot cannot go
// unnoticed. Sorting by name makes the lists comparable.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(ImageOutput, WriteOrRemoveRemovesWhatFailedAndPassesTheErrorOn)
{
    TempDir dir;
    const ostrel::actions::OutputPlanner planner;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl output = planner.uniqueURL(folder, QStringLiteral("out"), QStringLiteral("png"));
    const ActionError error = catchActionError([&] {
        // The callback writes to the target it is given, which need not be the output itself. It
        // leaves bytes behind and closes the file before throwing, so there is really something to
        // remove, and the encoder error must reach the caller unchanged.
        ImageOutput::writeOrRemove(output, [](const QUrl &target) {
            QFile file(target.toLocalFile());
            file.open(QIODevice::WriteOnly);
            file.write("half a picture");
            file.close();
            throw ActionError::encoderUnavailable(QStringLiteral("PNG"));
        });
    });
    EXPECT_EQ(error, ActionError::encoderUnavailable(QStringLiteral("PNG")));
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    // A file-system failure names the output, not the scratch file.
    const QUrl second = planner.uniqueURL(folder, QStringLiteral("second"), QStringLiteral("webp"));
    const ActionError renamed = catchActionError([&] {
        // The callback can name only the file it was handed. The helper has to put the output's
        // name in its place, since the user never chose the other one.
        ImageOutput::writeOrRemove(second, [](const QUrl &target) {
            throw ActionError::cannotWrite(QFileInfo(target.toLocalFile()).fileName());
        });
    });
    EXPECT_EQ(renamed, ActionError::cannotWrite(QStringLiteral("second.webp")));

    const QUrl third = planner.uniqueURL(folder, QStringLiteral("third"), QStringLiteral("txt"));
    ImageOutput::writeOrRemove(third, [](const QUrl &target) {
        // The QFile is closed, and its buffer written out, when the callback returns, so the
        // contents are complete before the helper carries on. Afterwards the folder holds the
        // output and nothing else.
        QFile file(target.toLocalFile());
        file.open(QIODevice::WriteOnly);
        file.write("done");
    });
    EXPECT_EQ(filesIn(dir.path()), QStringList { QStringLiteral("third.txt") });
    EXPECT_EQ(readAll(third.toLocalFile()), QByteArray("done"));
}

TEST(ImageOutput, LoadsUprightWithKeptMetadata)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(path, QSize(60, 40), { 6, true, true, true, true, std::nullopt });
    const ImageOutput::LoadedImage loaded = ImageOutput::load(QUrl::fromLocalFile(path));
    // With orientation 6 the file stores 40 × 60 pixels. load() turns them to 60 × 40 and at the
    // same time sets the orientation to 1; doing only one of the two would show the picture turned
    // wrongly.
    EXPECT_EQ(QSize(loaded.image.width(), loaded.image.height()), QSize(60, 40));
    EXPECT_TRUE(showsUprightMarker(loaded.image.toQImage()));
    EXPECT_EQ(loaded.properties.orientation(), 1u);
    EXPECT_TRUE(loaded.properties.contains("exif-ifd3-GPSLatitude"));
    EXPECT_FALSE(loaded.properties.contains("jpeg-thumbnail-data"));
    EXPECT_FALSE(loaded.properties.contains("xmp-data"));
}

TEST(ImageOutput, ChoosesTheOutputFormat)
{
    TempDir dir;
    struct Case {
        const char *name;
        bool needsAlpha;
        const char16_t *format;
    };
    // A format is kept if it can be written and can hold the alpha asked for. JPEG and BMP give
    // way to PNG when alpha is needed, HEIF is written as HEIC, and icons, PDF and PSD fall back
    // to JPEG, with PNG for the PSD that needs alpha. The files are never created, so the choice
    // here can rest only on the name.
    const Case cases[] = {
        { "a.png", false, u"png" },  { "a.jpg", false, u"jpeg" }, { "a.jpg", true, u"png" },
        { "a.bmp", true, u"png" },   { "a.bmp", false, u"bmp" },  { "a.gif", false, u"gif" },
        { "a.webp", false, u"webp" }, { "a.webp", true, u"webp" }, { "a.tif", false, u"tiff" },
        { "a.heif", false, u"heic" }, { "a.ico", false, u"jpeg" }, { "a.icns", false, u"jpeg" },
        { "a.pdf", false, u"jpeg" },  { "a.psd", false, u"jpeg" }, { "a.psd", true, u"png" },
    };
    for (const Case &c : cases) {
        const QUrl url = QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(c.name)));
        EXPECT_EQ(ImageOutput::outputFormat(url, c.needsAlpha).id, QString::fromUtf16(c.format))
            << c.name << ' ' << c.needsAlpha;
    }
}

TEST(ImageOutput, EncodesWithTheKeptMetadataAndNoThumbnail)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(source, QSize(60, 40), { 6, true, true, true, true, std::nullopt });
    // The source must have a thumbnail to begin with, or its absence from the outputs would mean
    // nothing.
    ASSERT_TRUE(readMetadata(source).thumbnail);
    const ImageOutput::LoadedImage loaded = ImageOutput::load(QUrl::fromLocalFile(source));

    for (const ImageFormat &format : { ImageFormat::jpeg(), ImageFormat::png(), ImageFormat::heic() }) {
        SCOPED_TRACE(format.id.toStdString());
        const QString out = dir.filePath(QStringLiteral("out.") + format.ext);
        ImageOutput::encode(loaded.image, format, QUrl::fromLocalFile(out), loaded.properties, std::nullopt);
        const MetadataSummary meta = readMetadata(out);
        EXPECT_TRUE(meta.readable);
        // A missing orientation counts as 1, because both tell a viewer to leave the pixels as
        // they are.
        EXPECT_EQ(meta.orientation.value_or(1), 1);
        EXPECT_TRUE(meta.make);
        EXPECT_TRUE(meta.gps);
        EXPECT_FALSE(meta.thumbnail);
        EXPECT_FALSE(meta.xmp);
        const QImage back = readPicture(out);
        EXPECT_EQ(back.size(), QSize(60, 40));
        // Together with the orientation this shows that the pixels were turned once and not again
        // when encoding.
        EXPECT_TRUE(showsUprightMarker(back));
    }

    const QString tiff = dir.filePath(QStringLiteral("out.tiff"));
    ImageOutput::encode(loaded.image, ImageFormat::tiff(), QUrl::fromLocalFile(tiff), loaded.properties, std::nullopt);
    EXPECT_EQ(readMetadata(tiff).tiffCompression, 5); // LZW

    const QString webp = dir.filePath(QStringLiteral("out.webp"));
    ImageOutput::encode(loaded.image, ImageFormat::webp(), QUrl::fromLocalFile(webp), loaded.properties, std::nullopt);
    // WebP output is written without metadata: the make and the position are in the loaded
    // properties but must not appear here, unlike in the three formats above.
    const MetadataSummary webpMeta = readMetadata(webp);
    EXPECT_FALSE(webpMeta.gps);
    EXPECT_FALSE(webpMeta.make);
    EXPECT_FALSE(webpMeta.xmp);

    const QString ico = dir.filePath(QStringLiteral("out.ico"));
    ImageOutput::encode(loaded.image, ImageFormat::ico(), QUrl::fromLocalFile(ico), loaded.properties, std::nullopt);
    // One picture of 60 × 40 becomes six square entries, so encode() itself makes the sizes that
    // an icon file needs.
    EXPECT_EQ(iconEntrySides(ico), (QList<int> { 16, 32, 48, 64, 128, 256 }));

    // There is no picture encoder for PDF, and the error gives the format's short name instead of
    // the file's.
    EXPECT_EQ(catchActionError([&] {
                  ImageOutput::encode(loaded.image, ImageFormat::pdf(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.pdf"))),
                                      loaded.properties, std::nullopt);
              }),
              ActionError::encoderUnavailable(QStringLiteral("PDF")));
}

TEST(ImageOutput, TransformFileNamesAndNumbersOutputs)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("holiday.jpeg"));
    makeMarkerJpeg(source, QSize(80, 40), { 1, true, true, true, false, std::nullopt });
    // These copies occupy the plain name and number 2, so the next free name ends in 3.
    QFile::copy(source, dir.filePath(QStringLiteral("holiday-cropped.jpg")));
    QFile::copy(source, dir.filePath(QStringLiteral("holiday-cropped 2.jpg")));

    const HalfAction action;
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(source) });
    ASSERT_FALSE(run.error);
    // The extension comes from the chosen format, so a source ending in "jpeg" gives an output
    // ending in "jpg". Without that, the two existing copies would not collide with it.
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("holiday-cropped 3.jpg") });
    const QString output = run.result->outputs.front().toLocalFile();
    EXPECT_EQ(readPicture(output).size(), QSize(40, 40));
    // A crop keeps the picture's Exif but never the original's thumbnail.
    const MetadataSummary meta = readMetadata(output);
    EXPECT_TRUE(meta.gps);
    EXPECT_FALSE(meta.thumbnail);

    // A transform that needs alpha turns a JPEG into a PNG.
    const RunRecord alpha = runAction(HalfAction(true), { QUrl::fromLocalFile(source) });
    // The name needs no number this time, because the existing files differ in their extension and
    // only the full name has to be free.
    EXPECT_EQ(alpha.outputNames(), QStringList { QStringLiteral("holiday-cropped.png") });
}

TEST(ImageOutput, RunStopsAtTheFirstDamagedFile)
{
    TempDir dir;
    const QString first = dir.filePath(QStringLiteral("one.png"));
    // The extension promises a PNG but the contents are text, so the failure comes when the second
    // file is opened, after the first has been finished.
    const QString second = dir.write(QStringLiteral("two.png"), "not a picture");
    const QString third = dir.filePath(QStringLiteral("three.png"));
    makePlainPicture(first, QSize(20, 20), Qt::red);
    makePlainPicture(third, QSize(20, 20), Qt::red);

    const RunRecord run = runAction(HalfAction(), urlsOf({ first, second, third }));
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::cannotRead(QStringLiteral("two.png")));
    // Progress is reported once for each finished file, here after one of three, and not for the
    // file that failed. The comparison of doubles is exact, so the value must come from the same
    // division.
    EXPECT_EQ(run.progress, QList<double> { 1.0 / 3.0 });
    // A failure does not undo earlier work: the first output stays, the second is never left
    // behind, and the third file is not reached.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("one-cropped.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("two-cropped.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("three-cropped.png"))));
}

TEST(ImageOutput, AnEncodingFailureLeavesNoFile)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("wide.webp"));
    makePlainPicture(source, QSize(40, 20), Qt::blue);
    // The source is WebP and no alpha is asked for, so the output is WebP too and the canvas of
    // 20000 pixels exceeds its limit. A PNG source would take that width without an error.
    const RunRecord run = runAction(HalfAction(false, true), { QUrl::fromLocalFile(source) });
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(run.actionError()->errorCase(), ActionError::Case::failed);
    // Only the source remains, so neither a partial output nor a scratch file survives the
    // encoder's failure.
    EXPECT_EQ(filesIn(dir.path()), QStringList { QStringLiteral("wide.webp") });
}

TEST(ImageOutput, TransformsAcceptOnlyReadablePictures)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    makePlainPicture(png, QSize(8, 8), Qt::red);
    const QString pdf = dir.filePath(QStringLiteral("b.pdf"));
    makePdf(pdf, { QStringLiteral("page") });
    const QString text = dir.write(QStringLiteral("c.txt"), "text");
    const HalfAction action;
    using ostrel::actions::ActionInput;
    // Every file in the input must be readable: one text file beside a good PNG is enough to
    // refuse the whole set, and an empty input is refused as well.
    EXPECT_TRUE(action.accepts(ActionInput(urlsOf({ png }))));
    EXPECT_FALSE(action.accepts(ActionInput(urlsOf({ pdf }))));
    EXPECT_FALSE(action.accepts(ActionInput(urlsOf({ png, text }))));
    EXPECT_FALSE(action.accepts(ActionInput()));
}

TEST(ImageOutput, WritePNGFileWritesOnePictureWithoutMetadata)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(source, QSize(30, 20));
    // The marker JPEG carries a make and a position even with default settings, so the checks
    // below show that writing the PNG removed them.
    const Image picture = ImageIOKit::fullImage(ImageIOKit::source(QUrl::fromLocalFile(source)), 0);
    const QString out = dir.filePath(QStringLiteral("frame.png"));
    writePNGFile(QUrl::fromLocalFile(out), picture);
    EXPECT_EQ(readPicture(out).size(), QSize(30, 20));
    const MetadataSummary meta = readMetadata(out);
    EXPECT_FALSE(meta.gps);
    EXPECT_FALSE(meta.make);
    EXPECT_FALSE(meta.xmp);
}
