/*
 * Tests how pictures and PDFs are compressed at the lossless, balanced and strong levels. Tests of
 * naming, notes, progress and clean-up go through CompressAction, while those of what ends up
 * inside a file mostly call ImageCompressor or PDFCompressor directly and read the output back.
 * Tests that need files generate them in a temporary folder of their own, and several list that
 * folder afterwards to show that no scratch file stayed. The memory budget is shared by the whole
 * process, so the test that fills it has to give it back before it waits for its run.
 */
#include "imagetools/compressaction.h"
#include "imagetools/imagecompressor.h"
#include "imagetools/pdfcompressor.h"

#include "image/imageiokit.h"
#include "image/imagestopdf.h"
#include "image/memorybudget.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"
#include "toolfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <poppler-qt6.h>
#include <vips/vips8>

#include <atomic>
#include <future>
#include <thread>

using namespace ostrel::imagetools;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionInteraction;
using ostrel::actions::ActionMode;

namespace {

// Despite the name, hidden entries and folders are listed too, so a scratch file left behind makes
// a comparison with the expected names fail.
QStringList visibleFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// True once a file is being written out of sight in `folder`: a hidden file
// of ours, or one inside a hidden folder of ours.
bool writingOutOfSight(const QString &folder)
{
    // Searches subfolders and hidden entries as well, since the file being written may sit inside
    // a hidden folder.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // The folder's own path is cut off first, so that a match can come just from something
        // below it. The slash ties ".ostrel-" to the start of a file or folder name.
        if (files.next().mid(folder.size()).contains(u"/.ostrel-")) {
            return true;
        }
    }
    return false;
}

// Builds a new QFileInfo on each call because one object may keep a size it has already read, and
// these tests rewrite files in place. A file that does not exist gives 0.
qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Runs the action as a petal would. An empty `level` leaves the option out altogether, so the
// action falls back on its own default; `quick` picks the share petal instead of the tools one.
RunOutcome compress(const QList<QUrl> &urls, const QString &level, bool quick = false)
{
    const CompressAction action(quick);
    RunSetup setup;
    if (!level.isEmpty()) {
        setup.options.insert(QStringLiteral("level"), level);
    }
    return runAction(action, urls, setup);
}

} // namespace

// One class serves both petals, and its constructor argument decides between them: the share petal
// runs at once, while the tools petal first asks for a level.
TEST(CompressAction, DeclaresBothPetals)
{
    const CompressAction tools(false);
    const CompressAction share(true);
    EXPECT_EQ(tools.id(), u"tools.compress");
    EXPECT_EQ(share.id(), u"share.compress");
    EXPECT_EQ(tools.mode(), ActionMode::tools);
    EXPECT_EQ(share.mode(), ActionMode::share);
    EXPECT_EQ(tools.sortOrder(), 10);
    EXPECT_EQ(share.sortOrder(), 50);
    EXPECT_EQ(share.interaction(), ActionInteraction::immediate());
    // Asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(tools.interaction().fields().size(), 1);
    EXPECT_EQ(tools.interaction().fields()[0].defaultValue(), u"balanced");

    struct Case {
        const char *text;
        CompressionLevel level;
    };
    // The spelling has to match exactly: "Strong" with a capital and the empty text both give
    // balanced.
    for (const Case &c : { Case { "lossless", CompressionLevel::lossless },
                           Case { "strong", CompressionLevel::strong },
                           Case { "balanced", CompressionLevel::balanced },
                           Case { "Strong", CompressionLevel::balanced },
                           Case { "", CompressionLevel::balanced } }) {
        EXPECT_EQ(CompressAction::level({ { QStringLiteral("level"), QString::fromUtf8(c.text) } }), c.level) << c.text;
    }
}

// A single file of another kind turns the whole selection down, even next to a readable picture,
// and so does an empty selection.
TEST(CompressAction, AcceptsOnlyReadablePicturesAndPDFs)
{
    TempDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("a.jpg"));
    makeMarkerJpeg(jpeg, QSize(40, 30));
    const QString pdf = dir.filePath(QStringLiteral("b.pdf"));
    makePdf(pdf, { QStringLiteral("page") });
    const QString text = dir.write(QStringLiteral("c.txt"), "hello");
    const CompressAction action(false);
    EXPECT_TRUE(action.accepts(ActionInput({ QUrl::fromLocalFile(jpeg), QUrl::fromLocalFile(pdf) })));
    EXPECT_FALSE(action.accepts(ActionInput({ QUrl::fromLocalFile(jpeg), QUrl::fromLocalFile(text) })));
    EXPECT_FALSE(action.accepts(ActionInput(QList<QUrl> {})));
}

// Units are decimal and trailing zeros are dropped: 400000 / 1000 gives "400 KB", 1500000 /
// 1000000 gives "1.5 MB", and anything below 1000 is counted in bytes.
TEST(CompressAction, SavedSizeFollowsTheByteCountStyle)
{
    struct Case {
        qint64 bytes;
        const char *text;
    };
    for (const Case &c : { Case { 400000, "400 KB" },
                           Case { 999, "999 bytes" },
                           Case { 1500000, "1.5 MB" },
                           Case { 2340000000, "2.34 GB" } }) {
        EXPECT_EQ(CompressAction::savedSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(CompressAction, PhotosShrinkByLevelAndKeepTheirOwnExtension)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("beach.JPG"));
    // Written with a lower-case suffix and then renamed, so the source ends in ".JPG" and the
    // outputs can be checked for the same capitals.
    makeNoisePicture(photo + QStringLiteral(".jpg"), QSize(400, 300));
    QFile::rename(photo + QStringLiteral(".jpg"), photo);
    // Stored at quality 95 by the fixture's default? Re-save at a high one.
    const QImage original(photo, "JPEG");
    // The picture is already decoded in memory, so its own file can be overwritten. Quality 98
    // makes that file large enough for both levels to have something to save.
    ASSERT_TRUE(original.save(photo, "JPEG", 98));

    // Starts at the source's size and then takes each output's, so balanced must beat the source
    // and strong must beat balanced.
    qint64 previous = sizeOf(photo);
    for (const char *level : { "balanced", "strong" }) {
        const RunOutcome run = compress({ QUrl::fromLocalFile(photo) }, QString::fromUtf8(level));
        ASSERT_TRUE(run.result) << level;
        ASSERT_EQ(run.result->outputs.size(), 1);
        const QString out = run.result->outputs[0].toLocalFile();
        // Just the start is compared: the balanced output is still in the folder when the strong
        // run picks its name, so that name may differ after the stem.
        EXPECT_TRUE(QFileInfo(out).fileName().startsWith(u"beach-compressed")) << out.toStdString();
        EXPECT_TRUE(out.endsWith(u".JPG"));
        EXPECT_LT(sizeOf(out), previous) << level;
        previous = sizeOf(out);
        EXPECT_EQ(run.result->noteKey, u"tool.compress.saved");
        const qint64 saved = sizeOf(photo) - sizeOf(out);
        EXPECT_EQ(run.result->noteArgs.value(0), CompressAction::savedSizeText(saved));
        // The percentage is cut off, not rounded: an output one third the size of its source saves
        // 66.67 percent and is reported as 66.
        EXPECT_EQ(run.result->noteArgs.value(1),
                  QString::number(qint64((1.0 - double(sizeOf(out)) / double(sizeOf(photo))) * 100.0)));
        EXPECT_EQ(QImage(out).size(), QSize(400, 300));
        EXPECT_EQ(run.progress, QList<double> { 1.0 });
    }
    // Only the outputs remain: no scratch file is left behind.
    for (const QString &name : visibleFiles(dir.path())) {
        EXPECT_FALSE(name.startsWith(u".ostrel-")) << name.toStdString();
    }
}

// Each picture of a run is admitted by the process's shared memory budget:
// while the budget is full the run waits before the picture starts, and it
// gives every share back once written.
TEST(CompressAction, PicturesWaitForTheirShareOfTheSharedMemoryBudget)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    makeNoisePicture(photo, QSize(200, 150));
    using ostrel::image::MemoryBudget;
    MemoryBudget &shared = MemoryBudget::shared();
    // Takes the entire budget, so whatever the run asks for next has to wait.
    MemoryBudget::Lease everything = shared.acquire(shared.total());
    // Runs on a thread of its own because it blocks until the lease is given back.
    auto run = std::async(std::launch::async, [&] { return compress({ QUrl::fromLocalFile(photo) }, QString()); });
    // Waits until the run is queued at the budget; looking at the folder earlier could pass just
    // because the run had not got that far.
    ASSERT_TRUE(waitUntil([&] { return shared.waiting() == 1; }));
    // Hidden entries are listed too, so this shows that not even a scratch file is begun before
    // the picture is admitted.
    EXPECT_EQ(visibleFiles(dir.path()), QStringList { QStringLiteral("photo.jpg") });
    // Has to come before run.get(): the run waits for this memory, and get() waits for the run.
    everything.release();
    const RunOutcome outcome = run.get();
    ASSERT_TRUE(outcome.result);
    ASSERT_EQ(outcome.result->outputs.size(), 1);
    EXPECT_EQ(QImage(outcome.result->outputs[0].toLocalFile()).size(), QSize(200, 150));
    // Both leases are back, the one released above and the run's own, so later tests find the
    // budget empty.
    EXPECT_EQ(shared.admitted(), 0);
}

// Lossless drops the maker note and the XMP title but keeps the GPS position and the camera's
// make, and leaves the coded picture data as it was.
TEST(CompressAction, LosslessJpegKeepsItsDataAndLocationButNotMakerNotesOrXmp)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(photo, QSize(120, 80));
    addMakerNote(photo);
    // Makes sure that the source carries both entries; otherwise their absence from the output
    // would prove nothing.
    ASSERT_TRUE(metadataOf(photo).contains(QStringLiteral("Exif.Photo.MakerNote")));
    ASSERT_TRUE(metadataOf(photo).contains(QStringLiteral("Xmp.dc.title")));

    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QFile::copy(photo, out); // a reserved output, replaced
    const bool gained = ImageCompressor::compress(QUrl::fromLocalFile(photo), QUrl::fromLocalFile(out),
                                                  CompressionLevel::lossless);
    EXPECT_TRUE(gained);
    const auto meta = metadataOf(out);
    EXPECT_FALSE(meta.contains(QStringLiteral("Exif.Photo.MakerNote")));
    EXPECT_FALSE(meta.contains(QStringLiteral("Xmp.dc.title")));
    EXPECT_TRUE(meta.contains(QStringLiteral("Exif.GPSInfo.GPSLatitude")));
    EXPECT_EQ(meta.value(QStringLiteral("Exif.Image.Make")), u"OstrelCam");
    // Equal scans show that the picture was not decoded and encoded again, which would cost
    // quality.
    EXPECT_EQ(jpegScans(out), jpegScans(photo));
}

// A level sets an upper limit, 256 entries for balanced and 128 for strong, and a picture with
// fewer colours keeps its own count: 300 become 256 or 128, and 40 stay 40.
TEST(CompressAction, PngPalettesFollowTheLevel)
{
    TempDir dir;
    struct Case {
        int colours;
        CompressionLevel level;
        int entries;
    };
    for (const Case &c : { Case { 300, CompressionLevel::balanced, 256 },
                           Case { 300, CompressionLevel::strong, 128 },
                           Case { 40, CompressionLevel::balanced, 40 },
                           Case { 40, CompressionLevel::strong, 40 } }) {
        const QString png = dir.filePath(QStringLiteral("p%1.png").arg(c.colours));
        makeNoisyPalettePng(png, QSize(200, 150), c.colours);
        const QString out = dir.write(QStringLiteral("out.png"));
        EXPECT_TRUE(ImageCompressor::compress(QUrl::fromLocalFile(png), QUrl::fromLocalFile(out), c.level));
        EXPECT_EQ(paletteSize(out), c.entries) << c.colours;
        EXPECT_EQ(QImage(out).size(), QSize(200, 150));
        if (c.colours == 40) {
            // Few colours: every pixel keeps its colour's bucket centre.
            const QImage before = QImage(png).convertToFormat(QImage::Format_RGB32);
            const QImage after = QImage(out).convertToFormat(QImage::Format_RGB32);
            // Dividing by 8 compares buckets and not exact values: 200 to 207 all give 25, so a
            // colour may move within its bucket but not out of it.
            EXPECT_EQ(qRed(after.pixel(7, 9)) / 8, qRed(before.pixel(7, 9)) / 8);
            EXPECT_EQ(qBlue(after.pixel(100, 77)) / 8, qBlue(before.pixel(100, 77)) / 8);
        }
    }
}

// The transparency check looks at a sample of the pixels, and its answer picks the format: a
// picture found transparent keeps its alpha channel, any other is written with a palette.
TEST(CompressAction, TransparencyDecidesThePalettePath)
{
    TempDir dir;
    // 1024 wide: every fourth column is sampled; x = 1 is not.
    struct Case {
        int x;
        bool sampled;
    };
    for (const Case &c : { Case { 4, true }, Case { 1, false } }) {
        QImage picture(1024, 8, QImage::Format_ARGB32);
        picture.fill(QColor(10, 120, 200));
        // A single clear pixel in the first row: in column 4 the sampling meets it, in column 1 it
        // passes it by and the picture counts as opaque.
        picture.setPixelColor(c.x, 0, QColor(10, 120, 200, 0));
        const QString png = dir.filePath(QStringLiteral("t%1.png").arg(c.x));
        ASSERT_TRUE(picture.save(png));
        const auto source = ostrel::image::ImageIOKit::source(QUrl::fromLocalFile(png));
        EXPECT_EQ(ImageCompressor::hasTransparency(ostrel::image::ImageIOKit::image(source, 0, 0, true)), c.sampled);
        const QString out = dir.filePath(QStringLiteral("o%1.png").arg(c.x));
        ImageCompressor::palettePNG(source, QUrl::fromLocalFile(out), 256);
        const QImage written(out);
        EXPECT_EQ(written.hasAlphaChannel(), c.sampled) << c.x;
        // Qt reads the opaque picture back as Indexed8, which shows that it was stored with a
        // palette; the transparent one must not come back in that form.
        EXPECT_EQ(written.format() == QImage::Format_Indexed8, !c.sampled) << c.x;
    }
}

// A PNG of one pixel leaves nothing to gain, so the run still succeeds and delivers an output, but
// as a copy with a note that carries no figures.
TEST(CompressAction, FilesThatDoNotShrinkAreCopiedUnchanged)
{
    TempDir dir;
    const QString tiny = dir.filePath(QStringLiteral("tiny.png"));
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(tiny));
    const RunOutcome run = compress({ QUrl::fromLocalFile(tiny) }, QStringLiteral("lossless"));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->noteKey, u"tool.compress.noGain");
    EXPECT_TRUE(run.result->noteArgs.isEmpty());
    // Compared byte for byte: a file rewritten to the same picture would not be enough.
    EXPECT_EQ(readAll(run.result->outputs[0].toLocalFile()), readAll(tiny));
}

TEST(CompressAction, GifRewriteKeepsEveryFrameDelayAndTheLoop)
{
    TempDir dir;
    const QString gif = dir.filePath(QStringLiteral("anim.gif"));
    // GIF stores delays in hundredths of a second, so these values in milliseconds come back
    // exactly: 100 is stored as 10. They differ from each other so that a mix-up of frames would
    // show.
    makeAnimatedGif(gif, QSize(30, 20), { 100, 300, 200 }, 2);
    const QString out = dir.filePath(QStringLiteral("out.gif"));
    const auto source = ostrel::image::ImageIOKit::source(QUrl::fromLocalFile(gif));
    ImageCompressor::rewriteLossless(source, ostrel::actions::ContentType::fromExtension(u"gif"), QUrl::fromLocalFile(out));
    const GifSummary summary = readGif(out);
    EXPECT_EQ(summary.frames, 3);
    EXPECT_EQ(summary.delays, (QList<int> { 100, 300, 200 }));
    EXPECT_EQ(summary.loop, 2);
}

// Lossless leaves the embedded picture in Flate form, while the other two levels turn it into
// JPEG, which a PDF names DCTDecode.
TEST(CompressAction, PdfPicturesBecomeJpegAndStrongScalesThemForScreens)
{
    TempDir dir;
    const QString picture = dir.filePath(QStringLiteral("scan.png"));
    makeNoisePicture(picture, QSize(600, 400));
    const QString pdf = dir.filePath(QStringLiteral("scan.pdf"));
    // The picture's 600 pixels are fewer than those 1250, so strong has no reason to scale it down
    // here; the dense picture below covers scaling.
    makePicturePdf(picture, pdf); // a 600 × 400 pt page: 1250 pixels wide at 150 per inch
    const int pages = 1;

    struct Case {
        CompressionLevel level;
        const char *filter;
    };
    for (const Case &c : { Case { CompressionLevel::lossless, "/FlateDecode" },
                           Case { CompressionLevel::balanced, "/DCTDecode" },
                           Case { CompressionLevel::strong, "/DCTDecode" } }) {
        const QString out = dir.write(QStringLiteral("out.pdf"));
        const bool gained = PDFCompressor::compress(QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(out), c.level);
        // Lossless is not required to gain anything, so its result and size are checked for the
        // other two levels alone.
        if (c.level != CompressionLevel::lossless) {
            EXPECT_TRUE(gained);
            EXPECT_LT(sizeOf(out), sizeOf(pdf));
        }
        const auto document = Poppler::Document::load(out);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->numPages(), pages);
        EXPECT_TRUE(pdfPictureFilters(out).join(u' ').contains(QString::fromUtf8(c.filter)))
            << pdfPictureFilters(out).join(u' ').toStdString();
    }

    // A 1200 × 800 picture on a 288 × 192 pt page holds more pixels than a
    // screen shows at 150 per inch: 600 × 400 are kept.
    const QString dense = dir.filePath(QStringLiteral("dense.png"));
    // At 300 pixels per inch, 1200 pixels make 4 inches, or 288 pt. At 150 per inch those 4 inches
    // need 600 pixels, and the height goes from 800 to 400 in the same way.
    makeNoisePicture(dense, QSize(1200, 800), 300.0);
    const QString densePdf = dir.filePath(QStringLiteral("dense.pdf"));
    makePicturePdf(dense, densePdf);
    const QString out = dir.write(QStringLiteral("dense-out.pdf"));
    EXPECT_TRUE(PDFCompressor::compress(QUrl::fromLocalFile(densePdf), QUrl::fromLocalFile(out), CompressionLevel::strong));
    EXPECT_EQ(pdfPictureSizes(out), (QList<QSize> { QSize(600, 400) }));
}

TEST(CompressAction, EveryPictureOfALongPdfStaysOnItsOwnPage)
{
    // More pictures than workers, each of its own size: a JPEG stored in the
    // wrong picture's place would show as a size out of order.
    TempDir dir;
    QList<QUrl> pictures;
    for (int i = 0; i < 24; ++i) {
        const QString path = dir.filePath(QStringLiteral("page%1.png").arg(i));
        // Sizes run from 160 × 120 for the first picture to 344 × 212 for the last, and no two are
        // alike.
        makeNoisePicture(path, QSize(160 + 8 * i, 120 + 4 * i));
        pictures.append(QUrl::fromLocalFile(path));
    }
    const QString pdf = dir.filePath(QStringLiteral("book.pdf"));
    ostrel::image::ImagesToPDF::write(pictures, QUrl::fromLocalFile(pdf));
    const QString out = dir.write(QStringLiteral("out.pdf"));
    ASSERT_TRUE(PDFCompressor::compress(QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(out), CompressionLevel::balanced));
    // Balanced changes the coding but not the dimensions, so both lists have to agree entry by
    // entry, order included.
    EXPECT_EQ(pdfPictureSizes(out), pdfPictureSizes(pdf));
    EXPECT_EQ(pdfPictureSizes(out).size(), 24);
    // One JPEG filter for each of the 24 pictures: none was left in its old form.
    EXPECT_EQ(pdfPictureFilters(out).join(u' ').count(QStringLiteral("/DCTDecode")), 24);
    const auto document = Poppler::Document::load(out);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->numPages(), 24);
}

// The locked file stands between two good pictures: the run stops there, so the first output
// stays, and neither the locked file nor the picture after it gets one.
TEST(CompressAction, LockedPdfEndsTheRunAndKeepsEarlierOutputs)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    makeNoisePicture(photo, QSize(200, 150));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    makePdf(plain, { QStringLiteral("secret") });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    encryptPdf(plain, locked, { QString(), QStringLiteral("owner"), false });
    const QString later = dir.filePath(QStringLiteral("z.jpg"));
    makeNoisePicture(later, QSize(200, 150));

    const RunOutcome run = compress(
        { QUrl::fromLocalFile(photo), QUrl::fromLocalFile(locked), QUrl::fromLocalFile(later) }, QString());
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("a-compressed.jpg"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("locked-compressed.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("z-compressed.jpg"))));
    // Hidden files are part of this listing, so it also shows that the failed PDF's scratch file
    // was cleared away.
    for (const QString &name : visibleFiles(dir.path())) {
        EXPECT_FALSE(name.startsWith(u".ostrel-")) << name.toStdString();
    }
}

TEST(CompressAction, ADamagedPictureLeavesNothingBehind)
{
    TempDir dir;
    // A genuine 8-byte PNG signature followed by 11 bytes of text, 19 in all: the file starts like
    // a PNG but holds no picture.
    const QString broken = dir.write(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n-not-really", 19));
    const RunOutcome run = compress({ QUrl::fromLocalFile(broken) }, QStringLiteral("strong"), true);
    ASSERT_TRUE(run.actionError());
    // Compares the kind of error and leaves the file name it carries aside.
    EXPECT_EQ(run.actionError()->errorCase(), ActionError::Case::cannotRead);
    EXPECT_EQ(visibleFiles(dir.path()), QStringList { QStringLiteral("broken.png") });
}

// Calls run() directly and not through the helper, so the cancellation can be caught as the
// exception that the action throws.
TEST(CompressAction, ACancelledRunWritesNothing)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    makeNoisePicture(photo, QSize(100, 80));
    ostrel::foundation::CancellationSource source;
    // Cancelled before the context is built, so the token is already set when the run first looks
    // at it.
    source.cancel();
    const ostrel::actions::ActionContext context {
        ostrel::actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(dir.path())), {}, source.token()
    };
    const CompressAction action(false);
    EXPECT_THROW(action.run(ActionInput({ QUrl::fromLocalFile(photo) }), {}, context),
                 ostrel::foundation::CancelledError);
    EXPECT_EQ(visibleFiles(dir.path()), QStringList { QStringLiteral("a.jpg") });
}

// A long animation is rewritten frame by frame, and a cancel that comes
// while it is written ends the run between frames, leaving nothing. (How
// the time grows with the frames and how soon a cancel acts are measured by
// bench/gif_frames.sh.)
TEST(CompressAction, ACancelReachesALongAnimationBetweenFrames)
{
    TempDir dir;
    const QString gif = dir.filePath(QStringLiteral("long.gif"));
    {
        const int frames = 2000;
        // All frames are drawn as one strip, 48 pixels wide and 36 × 2000 = 72000 high. Noise
        // compresses badly, which helps to keep the writer busy long enough to be caught.
        vips::VImage noise = vips::VImage::gaussnoise(48, 36 * frames, vips::VImage::option()->set("sigma", 60.0))
                                 .cast(VIPS_FORMAT_UCHAR);
        // The same noise serves as red, green and blue, and the strip is labelled sRGB so that the
        // saver takes the three bands as colours.
        noise = noise.bandjoin({ noise, noise }).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // Splits the strip into frames of 36 rows; without it the saver would see one very tall
        // picture.
        noise.set(VIPS_META_PAGE_HEIGHT, 36);
        noise.gifsave(QFile::encodeName(gif).constData());
    }
    ostrel::foundation::CancellationSource source;
    // Both flags are shared between the two threads, hence atomic: `done` tells the watcher to
    // give up, and `sawWriting` reports that it saw a file and cancelled.
    std::atomic<bool> done { false };
    std::atomic<bool> sawWriting { false };
    std::thread watcher([&] {
        while (!done) {
            if (writingOutOfSight(dir.path())) {
                // Set before the cancel, so once the run has ended because of it the flag is
                // already true.
                sawWriting = true;
                source.cancel();
                return;
            }
            std::this_thread::yield();
        }
    });
    const ostrel::actions::ActionContext context {
        ostrel::actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(dir.path())), {}, source.token()
    };
    bool cancelled = false;
    try {
        CompressAction(false).run(ActionInput({ QUrl::fromLocalFile(gif) }), { { QStringLiteral("level"), QStringLiteral("lossless") } }, context);
    } catch (...) {
        cancelled = ostrel::actions::isCancellation(std::current_exception());
    }
    // Lets the watcher leave its loop if it saw no file; without this, join() would wait for ever.
    done = true;
    watcher.join();
    // Separates bad timing from a real failure: if no scratch file was seen, nothing was cancelled
    // and the checks below would mean nothing.
    ASSERT_TRUE(sawWriting) << "the rewrite ended before it could be cancelled";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(visibleFiles(dir.path()), QStringList { QStringLiteral("long.gif") });
}
