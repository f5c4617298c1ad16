/*
 * Runs picture conversions from start to finish and inspects the files they leave. Fixtures write
 * small sources into a temporary folder, runAction carries out an ImageConvertAction on them, and
 * the resulting record gives the outputs, the progress steps and the error to compare. Outputs are
 * then read back for size, marker colours, transparency, frame count and metadata. One test calls
 * ImageConverter directly, and the colour test takes its reference pictures from the vips command
 * line tool. Each test has its own folder, so names taken in one cannot affect another.
 */
#include "image/imageconvertaction.h"
#include "image/imageconverter.h"

#include "foundation/cancellation.h"
#include "localisation/l10n.h"

#include "imagetests.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <vips/vips8>

#include <array>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;

namespace {

// The size expected of a converted picture. Its sides differ, so a picture left lying on its side
// comes out as 64 by 96 and fails the size check.
const QSize kUpright(96, 64);

// What a source file holds, and so which checks its conversions get. A source with alpha gets the
// transparency checks, else one with marker gets the marker check; frames is the count expected
// from formats that keep several pictures.
struct Source {
    QString name;
    bool alpha = false;
    bool marker = true; // shows the marker picture
    int frames = 1;
    // The id of the format the file is already in. Converting to that format must end in
    // nothingToDo and not in an output.
    const char16_t *ownFormat;
};

// The five kinds of picture every conversion is tried from.
QList<Source> makeSources(const TempDir &dir)
{
    makeMarkerJpeg(dir.filePath(QStringLiteral("rotated.jpg")), kUpright, { 6, true, true, true, true, 300.0 });
    makeAlphaPng(dir.filePath(QStringLiteral("alpha.png")), kUpright);
    make16BitTiff(dir.filePath(QStringLiteral("deep.tif")), kUpright);
    // One delay for each frame: three delays give the three frames listed for moving.gif below.
    makeAnimatedGif(dir.filePath(QStringLiteral("moving.gif")), kUpright, { 100, 200, 300 }, 0);
    makeCmykJpeg(dir.filePath(QStringLiteral("print.jpg")), kUpright);
    // The values follow the order of the fields in Source. moving.gif has neither alpha nor
    // marker, so only its size and its frame count are checked.
    return {
        { QStringLiteral("rotated.jpg"), false, true, 1, u"jpeg" },
        { QStringLiteral("alpha.png"), true, true, 1, u"png" },
        { QStringLiteral("deep.tif"), false, true, 1, u"tiff" },
        { QStringLiteral("moving.gif"), false, false, 3, u"gif" },
        { QStringLiteral("print.jpg"), false, true, 1, u"jpeg" },
    };
}

ImageConvertAction petal(const ImageFormat &format)
{
    return ImageConvertAction(format);
}

// Runs the vips command line tool in `folder` with `arguments`, separated by
// spaces.
bool vipsTool(const QString &folder, const QString &arguments)
{
    QProcess vips;
    vips.setWorkingDirectory(folder);
    // Every space separates two arguments, so a path holding a space would arrive in pieces.
    // Relative names in the arguments are resolved against the working directory set above.
    vips.start(QStringLiteral("vips"), arguments.split(u' '));
    // False covers a tool that cannot be started, one still running after two minutes, a crash and
    // a non-zero exit code, so callers can assert on the result alone.
    return vips.waitForFinished(120000) && vips.exitStatus() == QProcess::NormalExit && vips.exitCode() == 0;
}

// Flat patches of colours a printer and a wide-gamut screen render apart:
// saturated primaries, skin, a warm grey, near black and near white.
const QList<QColor> kPatchColours {
    QColor(220, 40, 40),   QColor(40, 180, 60),   QColor(30, 60, 200),
    QColor(240, 200, 40),  QColor(200, 120, 180), QColor(225, 170, 140),
    QColor(120, 110, 100), QColor(25, 25, 30),    QColor(245, 245, 240),
};
// The side of one patch in pixels. Nine patches in three rows of three make a picture of 96 by 96.
constexpr int kPatch = 32;

QImage colourPatches()
{
    QImage picture(kPatch * 3, kPatch * 3, QImage::Format_RGB32);
    for (int i = 0; i < kPatchColours.size(); ++i) {
        for (int y = 0; y < kPatch; ++y) {
            for (int x = 0; x < kPatch; ++x) {
                // Patch i lies in column i % 3 and row i / 3. Patch 5, for example, is in column 2
                // and row 1, so it covers x from 64 to 95 and y from 32 to 63. patchMeans relies
                // on the same layout.
                picture.setPixelColor((i % 3) * kPatch + x, (i / 3) * kPatch + y, kPatchColours[i]);
            }
        }
    }
    return picture;
}

// The mean colour inside each patch, away from its edges.
QList<std::array<double, 3>> patchMeans(const QImage &picture)
{
    QList<std::array<double, 3>> means;
    // Lossy formats blend neighbouring colours along the patch borders, so 8 pixels are left out
    // on every side. Offsets 8 to 23 remain, which gives 16 by 16, or 256, pixels for each mean.
    constexpr int inset = 8;
    for (int i = 0; i < kPatchColours.size(); ++i) {
        std::array<double, 3> sum {};
        int count = 0;
        for (int y = inset; y < kPatch - inset; ++y) {
            for (int x = inset; x < kPatch - inset; ++x) {
                const QColor c = picture.pixelColor((i % 3) * kPatch + x, (i / 3) * kPatch + y);
                sum[0] += c.red();
                sum[1] += c.green();
                sum[2] += c.blue();
                ++count;
            }
        }
        // The inset is less than half a patch, so count is never zero here. The means are added in
        // the order of kPatchColours, which lets two pictures be compared by index.
        means.append({ sum[0] / count, sum[1] / count, sum[2] / count });
    }
    return means;
}

} // namespace

// Crosses the five sources with every writable format except PDF. A pair leaves the loop early
// when the source is already in the format or when the output is an icon; the remaining pairs go
// through the size, content and frame checks at the end.
TEST(ImageConvert, EveryWritableFormatFromEveryKindOfSource)
{
    TempDir dir;
    const QList<Source> sources = makeSources(dir);
    for (const ImageFormat &format : ImageFormat::writable()) {
        if (format.encoder == ImageFormat::Encoder::pdf) {
            continue; // imagestopdf_test
        }
        for (const Source &source : sources) {
            SCOPED_TRACE(QString(source.name + u" -> " + format.id).toStdString());
            // All five sources write into one folder per format. Their base names differ, so no
            // output has to be numbered to avoid another.
            const QString out = dir.mkdir(QStringLiteral("out-") + format.id);
            const RunRecord run = runAction(petal(format), { QUrl::fromLocalFile(dir.filePath(source.name)) }, out);
            if (format.id == QStringView(source.ownFormat)) {
                // Both rotated.jpg and print.jpg take this path for JPEG, although one needs
                // turning and the other is CMYK: being in the format already is enough to leave a
                // file alone.
                ASSERT_TRUE(run.actionError());
                EXPECT_EQ(*run.actionError(), ActionError::nothingToDo());
                continue;
            }
            ASSERT_FALSE(run.error) << ostrel::actions::describeError(run.error).toStdString();
            ASSERT_EQ(run.result->outputs.size(), 1);
            const QString output = run.result->outputs.front().toLocalFile();
            EXPECT_TRUE(output.endsWith(u'.' + format.ext));

            // An icon is scaled to fixed square sizes, so the checks against kUpright further down
            // cannot apply. The entries are counted from zero: with the six ICO sizes the index is
            // 5, which must be the entry of 256 by 256.
            if (format.iconSizes) {
                EXPECT_EQ(iconEntrySides(output), *format.iconSizes);
                const QImage largest = readPicture(output, int(format.iconSizes->size()) - 1);
                EXPECT_EQ(largest.size(), QSize(format.iconSizes->last(), format.iconSizes->last()));
                continue;
            }
            const QImage back = readPicture(output);
            EXPECT_EQ(back.size(), kUpright);
            if (source.alpha) {
                // GIF keeps one level of transparency only.
                if (format.id != u"gif") {
                    EXPECT_TRUE(showsUprightAlphaPicture(back, format.supportsAlpha));
                }
                // The pixel at (48, 60) must be fully opaque exactly when the format has no alpha.
                // GIF is included here, since even a single level of transparency gives an alpha
                // below 255.
                EXPECT_EQ(back.pixelColor(kUpright.width() / 2, kUpright.height() - 4).alpha() == 255,
                          !format.supportsAlpha);
            } else if (source.marker) {
                EXPECT_TRUE(showsUprightMarker(back));
            }
            // The three frames of moving.gif must all arrive in TIFF, which supports frames, while
            // PNG must hold one picture.
            EXPECT_EQ(pictureCount(output), format.supportsFrames ? source.frames : 1);
        }
    }
}

TEST(ImageConvert, KeepsExifWithoutThumbnailAndTurnsPicturesUpright)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(source, kUpright, { 6, true, true, true, true, std::nullopt });
    for (const ImageFormat &format : { ImageFormat::png(), ImageFormat::heic() }) {
        const RunRecord run = runAction(petal(format), { QUrl::fromLocalFile(source) });
        ASSERT_FALSE(run.error);
        const QString output = run.result->outputs.front().toLocalFile();
        const MetadataSummary meta = readMetadata(output);
        SCOPED_TRACE(format.id.toStdString());
        // A missing orientation counts as 1, upright. The pixels have already been turned, so an
        // orientation of 6 carried over would make a viewer turn them a second time.
        EXPECT_EQ(meta.orientation.value_or(1), 1);
        EXPECT_TRUE(meta.gps);
        EXPECT_FALSE(meta.thumbnail);
        // XMP is expected to be dropped, unlike the position, which must survive in the Exif data.
        EXPECT_FALSE(meta.xmp);
        EXPECT_TRUE(showsUprightMarker(readPicture(output)));
    }
}

TEST(ImageConvert, AnimatedGIFKeepsFramesDelaysAndLoop)
{
    TempDir dir;
    const QString gif = dir.filePath(QStringLiteral("moving.gif"));
    makeAnimatedGif(gif, QSize(40, 30), { 100, 200, 300 }, 2);
    // Through TIFF and back to GIF: every frame survives, and GIF to GIF via
    // the converter keeps delays and loop count.
    const RunRecord tiff = runAction(petal(ImageFormat::tiff()), { QUrl::fromLocalFile(gif) });
    ASSERT_FALSE(tiff.error);
    EXPECT_EQ(pictureCount(tiff.result->outputs.front().toLocalFile()), 3);
    // The second frame, index 1, is green. Checking its colour as well as the count catches a TIFF
    // that repeats the first frame three times.
    EXPECT_TRUE(near(readPicture(tiff.result->outputs.front().toLocalFile(), 1).pixelColor(5, 5), QColor(30, 200, 30)));

    const QString copy = dir.filePath(QStringLiteral("copy.gif"));
    // The converter is called directly because the action answers nothingToDo when a GIF is to
    // become a GIF.
    ImageConverter::convert(QUrl::fromLocalFile(gif), ImageFormat::gif(), QUrl::fromLocalFile(copy), {});
    // With n set to -1 libvips loads every frame; by default it would read the first one only.
    const vips::VImage back = vips::VImage::new_from_file(QFile::encodeName(copy).constData(),
                                                          vips::VImage::option()->set("n", -1));
    EXPECT_EQ(back.get_array_int("delay"), (std::vector<int> { 100, 200, 300 }));
    EXPECT_EQ(back.get_int("loop"), 2);

    const RunRecord png = runAction(petal(ImageFormat::png()), { QUrl::fromLocalFile(gif) });
    ASSERT_FALSE(png.error);
    EXPECT_EQ(pictureCount(png.result->outputs.front().toLocalFile()), 1);
    // PNG holds a single picture, and it must be the first frame, which is red.
    EXPECT_TRUE(near(readPicture(png.result->outputs.front().toLocalFile()).pixelColor(5, 5), markerRed));
}

TEST(ImageConvert, IconsCentreThePictureInEverySize)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("wide.png"));
    makePlainPicture(source, QSize(100, 50), QColor(10, 150, 10));
    const RunRecord run = runAction(petal(ImageFormat::ico()), { QUrl::fromLocalFile(source) });
    ASSERT_FALSE(run.error);
    const QString ico = run.result->outputs.front().toLocalFile();
    EXPECT_EQ(iconEntrySides(ico), (QList<int> { 16, 32, 48, 64, 128, 256 }));
    const QImage largest = readPicture(ico, 5);
    // The source of 100 by 50 fits the square as 256 by 128, which leaves (256 - 128) / 2 = 64
    // clear rows above and below. Rows 10 and 245 lie in those bands and row 128 lies in the
    // picture.
    ASSERT_EQ(largest.size(), QSize(256, 256));
    EXPECT_EQ(largest.pixelColor(128, 10).alpha(), 0);  // band above
    EXPECT_EQ(largest.pixelColor(128, 245).alpha(), 0); // band below
    EXPECT_EQ(largest.pixelColor(128, 128).alpha(), 255);
    EXPECT_TRUE(near(largest.pixelColor(128, 128), QColor(10, 150, 10), 4));
}

TEST(ImageConvert, SkipsWhatIsAlreadyInTheFormat)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    const QString jpeg = dir.filePath(QStringLiteral("b.jpg"));
    makePlainPicture(png, QSize(20, 20), Qt::red);
    makePlainPicture(jpeg, QSize(20, 20), Qt::red);

    const RunRecord mixed = runAction(petal(ImageFormat::jpeg()), urlsOf({ png, jpeg }));
    ASSERT_FALSE(mixed.error);
    EXPECT_EQ(mixed.outputNames(), QStringList { QStringLiteral("a.jpg") });
    // The PNG is one of two inputs, hence 1 / 2. The skipped JPEG counts in the total but reports
    // no step of its own.
    EXPECT_EQ(mixed.progress, QList<double> { 0.5 });

    // The names are listed before the run, so that the comparison afterwards shows that a run with
    // nothing to do adds and removes no file.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    const RunRecord same = runAction(petal(ImageFormat::jpeg()), urlsOf({ jpeg }));
    ASSERT_TRUE(same.actionError());
    EXPECT_EQ(*same.actionError(), ActionError::nothingToDo());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

    const QString heic = dir.filePath(QStringLiteral("c.heic"));
    makePlainPicture(heic, QSize(20, 20), Qt::red);
    const QString heif = dir.filePath(QStringLiteral("c.heif"));
    // Renaming keeps the HEIC bytes and changes only the extension, so the action has to treat
    // .heif and .heic as the same format.
    QFile::rename(heic, heif);
    const RunRecord heifRun = runAction(petal(ImageFormat::heic()), urlsOf({ heif }));
    ASSERT_TRUE(heifRun.actionError());
    EXPECT_EQ(*heifRun.actionError(), ActionError::nothingToDo());
}

TEST(ImageConvert, NumbersTakenNames)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    makePlainPicture(png, QSize(20, 20), Qt::red);
    dir.write(QStringLiteral("photo.jpg"), "taken");
    const RunRecord run = runAction(petal(ImageFormat::jpeg()), urlsOf({ png }));
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("photo 2.jpg") });
    // The new picture takes the next free name, and the file that held the plain name keeps its
    // bytes.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("photo.jpg"))), QByteArray("taken"));
}

TEST(ImageConvert, OffersPetalsOnlyForReadablePicturesNotAllInTheFormat)
{
    TempDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("a.jpg"));
    const QString png = dir.filePath(QStringLiteral("b.png"));
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    makePlainPicture(jpeg, QSize(8, 8), Qt::red);
    makePlainPicture(png, QSize(8, 8), Qt::red);
    makePdf(pdf, { QStringLiteral("page") });
    const QString text = dir.write(QStringLiteral("d.txt"), "text");

    // A selection is judged as a whole. One file outside the target format is enough to offer the
    // action, as with the JPEG and PNG pair, but one file that is no picture rules it out, even
    // beside a good JPEG. An empty selection is refused as well.
    EXPECT_FALSE(petal(ImageFormat::jpeg()).accepts(ActionInput(urlsOf({ jpeg }))));
    EXPECT_TRUE(petal(ImageFormat::jpeg()).accepts(ActionInput(urlsOf({ jpeg, png }))));
    EXPECT_TRUE(petal(ImageFormat::pdf()).accepts(ActionInput(urlsOf({ jpeg }))));
    EXPECT_TRUE(petal(ImageFormat::png()).accepts(ActionInput(urlsOf({ jpeg }))));
    EXPECT_FALSE(petal(ImageFormat::png()).accepts(ActionInput(urlsOf({ pdf }))));
    EXPECT_FALSE(petal(ImageFormat::png()).accepts(ActionInput(urlsOf({ jpeg, text }))));
    EXPECT_FALSE(petal(ImageFormat::png()).accepts(ActionInput()));
}

TEST(ImageConvert, PetalDeclarationsFollowTheTable)
{
    const QList<ostrel::actions::ActionPtr> petals = ImageConvertActions::all();
    ASSERT_EQ(petals.size(), ImageFormat::all().size());
    for (const auto &action : petals) {
        const auto *convert = dynamic_cast<const ImageConvertAction *>(action.get());
        ASSERT_TRUE(convert);
        const ImageFormat &format = convert->format();
        EXPECT_EQ(action->id(), u"convert.image." + format.id);
        // The list holds an action for each row of the table, whether or not it can be written;
        // availability is what tells the two apart.
        EXPECT_EQ(action->isAvailable(), ImageFormat::writable().contains(format));
        EXPECT_EQ(action->mode(), ostrel::actions::ActionMode::convert);
        EXPECT_EQ(action->titleKey(), u"convert.to");
        EXPECT_EQ(action->title(), format.label);
        // The position follows the row: JPEG in row 0 gets 10 and JPEG 2000 in row 11 gets 21.
        EXPECT_EQ(action->sortOrder(), 10 + ImageFormat::all().indexOf(format));
        EXPECT_EQ(action->interaction().kind(), ostrel::actions::ActionInteraction::Kind::immediate);
    }
    EXPECT_EQ(petal(ImageFormat::pdf()).symbol(), u"doc.richtext");
    EXPECT_EQ(petal(ImageFormat::ico()).symbol(), u"app.dashed");
    EXPECT_EQ(petal(ImageFormat::icns()).symbol(), u"app.dashed");
    EXPECT_EQ(petal(ImageFormat::gif()).symbol(), u"photo.stack");
    EXPECT_EQ(petal(ImageFormat::avif()).symbol(), u"photo");
    // Changing the id makes a format that equals no row of the table. Its action gets the fixed
    // position 60, behind the last table row at 21.
    ImageFormat other = ImageFormat::png();
    other.id = QStringLiteral("other");
    EXPECT_EQ(petal(other).sortOrder(), 60);
}

TEST(ImageConvert, ManyFilesConvertInParallelWithOrderedResults)
{
    TempDir dir;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        // The number is padded to two digits, so that sorting by name gives the same order as the
        // inputs.
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        makePlainPicture(path, QSize(64, 48), QColor(i * 20, 100, 200));
        paths.append(path);
    }
    // The seventh is damaged: the six before it are kept, nothing after it.
    QFile::resize(paths[6], 0);
    const RunRecord run = runAction(petal(ImageFormat::png()), urlsOf(paths));
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::cannotRead(QStringLiteral("p06.jpg")));
    // Progress must stop at the last file kept: 1/12, 2/12 and so on up to 6/12. The comparison is
    // exact, so steps reported for files after the damaged one would fail it.
    QList<double> expected;
    for (int i = 1; i <= 6; ++i) {
        expected.append(double(i) / 12.0);
    }
    EXPECT_EQ(run.progress, expected);
    const QStringList pngs = QDir(dir.path()).entryList({ QStringLiteral("*.png") }, QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(pngs,
              (QStringList { QStringLiteral("p00.png"), QStringLiteral("p01.png"), QStringLiteral("p02.png"),
                             QStringLiteral("p03.png"), QStringLiteral("p04.png"), QStringLiteral("p05.png") }));
    // A failed run must also clear away its hidden working entries, including those of files that
    // were being converted when the seventh failed.
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral(".ostrel-*") }, QDir::AllEntries | QDir::Hidden).isEmpty());

    // The second run uses the same folder without the damaged file. The six PNGs have to go first,
    // or their names would be taken and the new outputs would be numbered.
    QFile::remove(paths[6]);
    paths.removeAt(6);
    for (const QString &png : pngs) {
        QFile::remove(dir.filePath(png));
    }
    const RunRecord all = runAction(petal(ImageFormat::png()), urlsOf(paths));
    ASSERT_FALSE(all.error);
    ASSERT_EQ(all.result->outputs.size(), 11);
    for (int i = 0; i < 11; ++i) {
        // Files may finish in any order, but the outputs must stand in the order of the inputs.
        EXPECT_EQ(nameOf(all.result->outputs[i]), QFileInfo(paths[i]).completeBaseName() + u".png");
    }
    EXPECT_EQ(all.progress.size(), 11);
    EXPECT_TRUE(std::is_sorted(all.progress.begin(), all.progress.end()));
}

TEST(ImageConvert, CancelledRunsWriteNothingFurther)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    makePlainPicture(png, QSize(20, 20), Qt::red);
    ostrel::foundation::CancellationSource cancel;
    // Cancelling before the run starts keeps the outcome independent of how fast the conversion
    // is.
    cancel.cancel();
    const RunRecord run = runAction(petal(ImageFormat::jpeg()), urlsOf({ png }), std::nullopt, cancel.token());
    ASSERT_TRUE(run.error);
    EXPECT_TRUE(ostrel::actions::isCancellation(run.error));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.jpg"))));
}

// Wherever the output is written in sRGB (its format cannot keep the
// source's colour space, or the source's profile), the colours are converted
// through the source's profile, as `vips icc_transform` converts them: a
// CMYK JPEG with its profile to PNG, GIF, HEIC and AVIF, a ProPhoto PNG to
// GIF and JPEG 2000. The other outputs keep the source as it is.
TEST(ImageConvert, ColoursGoThroughTheSourcesProfile)
{
    TempDir dir;
    ASSERT_TRUE(colourPatches().save(dir.filePath(QStringLiteral("patches.png"))));
    const QString proPhoto = QStringLiteral("/usr/share/color/icc/ghostscript/rommrgb.icc");
    ASSERT_TRUE(QFile::exists(proPhoto)) << "libgs-common's profiles are needed";
    // A CMYK JPEG through libvips' own CMYK profile, and a ProPhoto PNG.
    ASSERT_TRUE(vipsTool(dir.path(), QStringLiteral("icc_export patches.png print.jpg[Q=95] --output-profile cmyk")));
    ASSERT_TRUE(vipsTool(dir.path(), u"icc_export patches.png wide.png --output-profile " + proPhoto));
    for (const QString &source : { QStringLiteral("print.jpg"), QStringLiteral("wide.png") }) {
        // The reference is made by the command line tool from the profile embedded in the source.
        // It is saved as PNG, which is lossless, so it adds no compression error to the
        // comparison; its name keeps the source's extension, as in reference-print.jpg.png.
        ASSERT_TRUE(vipsTool(dir.path(), u"icc_transform " + source + u" reference-" + source + u".png srgb --embedded"));
    }

    struct Case {
        QString source;
        QString target;
    };
    const Case cases[] = {
        { QStringLiteral("print.jpg"), QStringLiteral("png") }, { QStringLiteral("print.jpg"), QStringLiteral("gif") },
        { QStringLiteral("print.jpg"), QStringLiteral("heic") }, { QStringLiteral("print.jpg"), QStringLiteral("avif") },
        { QStringLiteral("wide.png"), QStringLiteral("gif") }, { QStringLiteral("wide.png"), QStringLiteral("jp2") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.source + u" -> " + c.target).toStdString());
        const auto format = ImageFormat::byID(c.target);
        ASSERT_TRUE(format);
        if (!ImageFormat::writable().contains(*format)) {
            continue; // no encoder in this build (HEIC, AVIF)
        }
        const QString out = dir.mkdir(QStringLiteral("out-") + c.source + u'-' + c.target);
        const RunRecord run = runAction(petal(*format), { QUrl::fromLocalFile(dir.filePath(c.source)) }, out);
        ASSERT_FALSE(run.error) << ostrel::actions::describeError(run.error).toStdString();
        const auto written = patchMeans(readPicture(run.result->outputs.front().toLocalFile()));
        const auto reference = patchMeans(readPicture(dir.filePath(QStringLiteral("reference-") + c.source + u".png")));
        for (int i = 0; i < reference.size(); ++i) {
            for (int channel = 0; channel < 3; ++channel) {
                // Means may differ by two steps out of 255, which leaves room for rounding and
                // lossy encoding. Nine patches with three channels give 27 comparisons for each
                // case.
                EXPECT_NEAR(written[i][channel], reference[i][channel], 2.0) << "patch " << i << " channel " << channel;
            }
        }
    }
}
