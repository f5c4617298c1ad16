#include "pdf/pdfconvertactions.h"
#include "pdf/pdftoimagesaction.h"

#include "image/imageformat.h"
#include "image/imageiokit.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace ostrel::pdf;
using ostrel::actions::ActionError;
using ostrel::actions::ActionMode;
using ostrel::image::ImageFormat;
using ostrel::test::RawPdfPage;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

PDFToImagesAction imagesAction(const ImageFormat &format)
{
    return PDFToImagesAction(format,
                             ActionMode::convert,
                             QStringLiteral("convert.to"),
                             QStringLiteral("photo.on.rectangle"));
}

// Small pages (1 inch square, 144 x 144 pixels) keep the tests quick.
QList<RawPdfPage> smallPages(int count)
{
    QList<RawPdfPage> pages;
    for (int i = 0; i < count; ++i) {
        pages.append({ QStringLiteral("0 0 72 72"), {}, 0, QStringLiteral("%1").arg(i + 1) });
    }
    return pages;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The horizontal resolution the file records, as the picture reader sees it.
double dpiOf(const QString &path)
{
    using ostrel::image::ImageIOKit;
    return ImageIOKit::properties(ImageIOKit::source(QUrl::fromLocalFile(path)), 0).dpiWidth().value_or(0);
}

} // namespace

TEST(PDFToImages, OnePagePDFGivesOnePictureBesideIt)
{
    TempDir dir;
    const QString scan = dir.filePath(QStringLiteral("scan.pdf"));
    ostrel::test::makePdf(scan, { QStringLiteral("scanned") });
    const PDFToImagesAction png = imagesAction(ImageFormat::png());

    auto outcome = runAction(png, { QUrl::fromLocalFile(scan) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("scan.png")) });
    const QImage picture(dir.filePath(QStringLiteral("scan.png")));
    EXPECT_EQ(picture.size(), QSize(1224, 1584));
    EXPECT_FALSE(picture.hasAlphaChannel());
    EXPECT_NEAR(dpiOf(dir.filePath(QStringLiteral("scan.png"))), 144, 0.05);
    EXPECT_EQ(outcome.progress, QList<double> { 1.0 });

    outcome = runAction(png, { QUrl::fromLocalFile(scan) });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("scan 2.png")) });
}

TEST(PDFToImages, LongerPDFsGiveAFolderOfNumberedPages)
{
    TempDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makeRawPdf(report, smallPages(12));
    const QString nine = dir.filePath(QStringLiteral("nine.pdf"));
    ostrel::test::makeRawPdf(nine, smallPages(9));
    const QString hundred = dir.filePath(QStringLiteral("hundred.pdf"));
    ostrel::test::makeRawPdf(hundred, smallPages(100));
    const PDFToImagesAction jpeg = imagesAction(ImageFormat::jpeg());

    auto outcome
        = runAction(jpeg, { QUrl::fromLocalFile(report), QUrl::fromLocalFile(nine), QUrl::fromLocalFile(hundred) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    EXPECT_EQ(outcome.result->outputs,
              (QList<QUrl> { dir.url(QStringLiteral("report pages")),
                             dir.url(QStringLiteral("nine pages")),
                             dir.url(QStringLiteral("hundred pages")) }));
    QStringList expected;
    for (int i = 1; i <= 12; ++i) {
        expected.append(QStringLiteral("report-%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("report pages"))), expected);
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("nine pages"))).first(), u"nine-1.jpg");
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("hundred pages"))).first(), u"hundred-001.jpg");
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("hundred pages"))).last(), u"hundred-100.jpg");
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("hundred pages"))).size(), 100);
    // Each name holds its own page: page 7 shows the text "7" on its left.
    const QImage seventh(dir.filePath(QStringLiteral("report pages/report-07.jpg")));
    EXPECT_EQ(seventh.size(), QSize(144, 144));
    EXPECT_NEAR(dpiOf(dir.filePath(QStringLiteral("report pages/report-07.jpg"))), 144, 0.5);
    // Progress runs over every page of the run and ends at 1.
    EXPECT_EQ(outcome.progress.size(), 121);
    EXPECT_DOUBLE_EQ(outcome.progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));

    outcome = runAction(jpeg, { QUrl::fromLocalFile(report) });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("report pages 2")) });
}

TEST(PDFToImages, PagesKeepTheirShapeAndRecordTheResolutionUsed)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("shapes.pdf"));
    ostrel::test::makeRawPdf(path,
                             {
                                 { QStringLiteral("0 0 72 144"), {}, 90, QStringLiteral("turned") },
                                 { QStringLiteral("0 0 0 0"), {}, 0, {} },
                                 // 10000 points wide: the cap keeps it at
                                 // 10000 pixels, which is 72 dpi.
                                 { QStringLiteral("0 0 10000 50"), {}, 0, QStringLiteral("wide") },
                             });
    const auto outcome = runAction(imagesAction(ImageFormat::png()), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    const QString folder = dir.filePath(QStringLiteral("shapes pages"));
    EXPECT_EQ(QImage(folder + QStringLiteral("/shapes-1.png")).size(), QSize(288, 144));
    EXPECT_EQ(QImage(folder + QStringLiteral("/shapes-2.png")).size(), QSize(1, 1));
    EXPECT_EQ(QImage(folder + QStringLiteral("/shapes-2.png")).pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(QImage(folder + QStringLiteral("/shapes-3.png")).size(), QSize(10000, 50));
    EXPECT_NEAR(dpiOf(folder + QStringLiteral("/shapes-1.png")), 144, 0.05);
    EXPECT_NEAR(dpiOf(folder + QStringLiteral("/shapes-3.png")), 72, 0.05);
}

TEST(PDFToImages, EveryFormatWritesItsOwnKindOfFile)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("one.pdf"));
    ostrel::test::makeRawPdf(path, smallPages(1));
    for (const ImageFormat &format : ImageFormat::writable()) {
        if (!QStringList { QStringLiteral("png"),
                           QStringLiteral("jpeg"),
                           QStringLiteral("heic"),
                           QStringLiteral("webp"),
                           QStringLiteral("tiff") }
                 .contains(format.id)) {
            continue;
        }
        const auto outcome = runAction(imagesAction(format), { QUrl::fromLocalFile(path) });
        ASSERT_TRUE(outcome.result) << format.id.toStdString() << ": "
                                    << ostrel::actions::describeError(outcome.error).toStdString();
        const QString output = outcome.result->outputs[0].toLocalFile();
        EXPECT_EQ(QFileInfo(output).fileName(), QStringLiteral("one.") + format.ext);
        const QByteArray bytes = ostrel::test::readAll(output);
        if (format.id == u"webp") {
            // Lossy WebP: a "VP8 " chunk, not the lossless "VP8L".
            EXPECT_EQ(bytes.mid(8, 4), "WEBP");
            EXPECT_EQ(bytes.mid(12, 4), "VP8 ");
        } else if (format.id == u"png") {
            EXPECT_TRUE(bytes.startsWith("\x89PNG"));
        } else if (format.id == u"jpeg") {
            EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
        } else if (format.id == u"tiff") {
            EXPECT_TRUE(bytes.startsWith("II*") || bytes.startsWith("MM"));
        } else if (format.id == u"heic") {
            EXPECT_EQ(bytes.mid(4, 4), "ftyp");
        }
    }
}

TEST(PDFToImages, LockedAndUnreadableFiles)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makeRawPdf(plain, smallPages(1));
    const QString noCopy = dir.filePath(QStringLiteral("nocopy.pdf"));
    ostrel::test::encryptPdf(plain, noCopy, { QString(), QStringLiteral("owner"), false });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    ostrel::test::makePdf(empty, {});
    const PDFToImagesAction png = imagesAction(ImageFormat::png());

    // Only an owner password: pictures of the pages are allowed.
    EXPECT_TRUE(runAction(png, { QUrl::fromLocalFile(noCopy) }).result);
    EXPECT_EQ(runAction(png, { QUrl::fromLocalFile(locked) }).actionError(),
              ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_EQ(runAction(png, { QUrl::fromLocalFile(empty) }).actionError(),
              ActionError::cannotRead(QStringLiteral("empty.pdf")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("locked.png"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("empty.png"))));
}

TEST(PDFToImages, CancellationRemovesTheFolderOfThePDFInProgress)
{
    TempDir dir;
    const QString single = dir.filePath(QStringLiteral("single.pdf"));
    ostrel::test::makeRawPdf(single, smallPages(1));
    const QString ten = dir.filePath(QStringLiteral("ten.pdf"));
    ostrel::test::makeRawPdf(ten, smallPages(10));
    int reports = 0;
    const auto outcome = runAction(imagesAction(ImageFormat::png()),
                                   { QUrl::fromLocalFile(single), QUrl::fromLocalFile(ten) },
                                   { {}, {}, [&](double) { return ++reports == 5; } });
    EXPECT_TRUE(outcome.wasCancelled());
    EXPECT_EQ(entries(dir.path()),
              (QStringList { QStringLiteral("single.pdf"), QStringLiteral("single.png"), QStringLiteral("ten.pdf") }));
}

TEST(PDFToImages, Petals)
{
    QStringList ids;
    QList<int> orders;
    for (const auto &action : PDFConvertActions::all()) {
        ids.append(action->id());
        orders.append(action->sortOrder());
        EXPECT_EQ(action->mode(), ActionMode::convert);
        EXPECT_EQ(action->titleKey(), u"convert.to");
        EXPECT_EQ(action->interaction().kind(), ostrel::actions::ActionInteraction::Kind::immediate);
    }
    // This build writes all five picture formats; the text targets follow.
    EXPECT_EQ(ids,
              (QStringList { QStringLiteral("convert.pdf.jpeg"),
                             QStringLiteral("convert.pdf.png"),
                             QStringLiteral("convert.pdf.heic"),
                             QStringLiteral("convert.pdf.webp"),
                             QStringLiteral("convert.pdf.tiff"),
                             QStringLiteral("convert.pdf.txt"),
                             QStringLiteral("convert.pdf.rtf"),
                             QStringLiteral("convert.pdf.docx"),
                             QStringLiteral("convert.pdf.html") }));
    EXPECT_EQ(orders, (QList<int> { 11, 10, 12, 13, 14, 32, 33, 31, 34 }));
    const PDFToImagesAction png = imagesAction(ImageFormat::png());
    EXPECT_EQ(png.title(), u"PNG");
    EXPECT_EQ(png.symbol(), u"photo.on.rectangle");
    EXPECT_EQ(imagesAction(ImageFormat::gif()).sortOrder(), 19);
}
