#include "pdf/pdfrender.h"

#include "actions/actionerror.h"

#include "support/fixtures.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel::pdf;
using ostrel::actions::ActionError;
using ostrel::test::RawPdfPage;
using ostrel::test::TempDir;

namespace {

std::optional<ActionError> openError(const QString &path)
{
    try {
        PDFRender::open(QUrl::fromLocalFile(path));
    } catch (const ActionError &e) {
        return e;
    }
    return std::nullopt;
}

double recordedDpi(const QImage &image)
{
    return image.dotsPerMeterX() * 0.0254;
}

} // namespace

TEST(PDFRender, RasterGeometry)
{
    struct Case {
        QSizeF points;
        int maxPixels;
        double dpi;
        QSize pixels;
        double usedDpi;
    };
    const Case cases[] = {
        { { 612, 792 }, 10000, 144, { 1224, 1584 }, 144 }, // US Letter
        { { 6000, 3000 }, 10000, 144, { 10000, 5000 }, 120 }, // the cap lands on the longer side
        { { 3000, 6000 }, 10000, 144, { 5000, 10000 }, 120 },
        { { 5000, 10 }, 10000, 144, { 10000, 20 }, 144 }, // exactly at the cap: not lowered
        { { 0, 0 }, 10000, 144, { 1, 1 }, 144 }, // an empty page is one white pixel
        { { 100.25, 0.1 }, 10000, 144, { 201, 1 }, 144 }, // halves away from zero, at least 1
        { { 612, 792 }, 4000, 200, { 1700, 2200 }, 200 },
        { { 612, 792 }, 2000, 200, { 1545, 2000 }, 2000.0 / 792 * 72 },
    };
    for (const Case &c : cases) {
        const PageRaster raster = PDFRender::raster(c.points, c.maxPixels, c.dpi);
        EXPECT_EQ(raster.pixels, c.pixels) << c.points.width() << "x" << c.points.height();
        EXPECT_NEAR(raster.dpi(), c.usedDpi, 1e-9);
    }
}

TEST(PDFRender, RendersPagesAtTheirUprightSize)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("boxes.pdf"));
    ostrel::test::makeRawPdf(path,
                             {
                                 { QStringLiteral("0 0 612 792"), {}, 0, QStringLiteral("letter") },
                                 { QStringLiteral("0 0 6000 3000"), {}, 0, QStringLiteral("wide") },
                                 { QStringLiteral("0 0 612 792"), {}, 90, QStringLiteral("turned") },
                                 { QStringLiteral("0 0 612 792"), {}, -270, QStringLiteral("turned back") },
                                 { QStringLiteral("0 0 400 200"), {}, 180, QStringLiteral("upside down") },
                                 { QStringLiteral("0 0 0 0"), {}, 0, {} },
                                 { QStringLiteral("0 0 612 792"), QStringLiteral("100 100 400 300"), 0, {} },
                             });
    const RenderDocument document = PDFRender::open(QUrl::fromLocalFile(path));
    ASSERT_EQ(document.pageCount(), 7);

    // Big pages are rendered with a lower cap to keep the test quick; the
    // geometry of the 10000-pixel cap itself is checked above.
    struct Expected {
        int maxPixels;
        double dpi;
        QSize size;
        double usedDpi;
    };
    const Expected expected[] = {
        { 10000, 144, { 1224, 1584 }, 144 }, // US Letter
        { 1000, 144, { 1000, 500 }, 12 }, // capped: the longer side lands on the cap
        { 10000, 36, { 396, 306 }, 36 }, // turned a quarter: landscape
        { 10000, 36, { 396, 306 }, 36 }, // turned back a quarter (-270)
        { 10000, 36, { 200, 100 }, 36 }, // upside down keeps the box's shape
        { 10000, 144, { 1, 1 }, 144 }, // no area: one white pixel
        { 10000, 144, { 600, 400 }, 144 }, // the crop box, not the media box
    };
    for (int i = 0; i < document.pageCount(); ++i) {
        const Expected &e = expected[i];
        const QImage image = PDFRender::render(document, i, e.maxPixels, e.dpi);
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.size(), e.size) << "page " << i + 1;
        EXPECT_FALSE(image.hasAlphaChannel());
        // The resolution recorded is the one really used (whole dots per metre).
        EXPECT_NEAR(recordedDpi(image), e.usedDpi, 0.02) << "page " << i + 1;
        // White paper: the top right corner holds no drawing on any page.
        EXPECT_EQ(image.pixel(image.width() - 1, 0), qRgb(255, 255, 255)) << "page " << i + 1;
    }
    EXPECT_EQ(PDFRender::pageSize(document, 2), QSizeF(792, 612));
    EXPECT_EQ(PDFRender::pageSize(document, 5), QSizeF(0, 0));
    EXPECT_EQ(PDFRender::pageSize(document, 6), QSizeF(300, 200));

    // The page's own rotation turns its drawing: the text that sits at the
    // lower left of the upright page lands at the upper left when turned by
    // a quarter clockwise.
    const QImage turned = PDFRender::render(document, 2, 10000, 72.0);
    const auto inkIn = [](const QImage &image, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(inkIn(turned, QRect(0, 0, 60, 200)));
    EXPECT_FALSE(inkIn(turned, QRect(0, 612 - 200, 60, 200)));
    const QImage upright = PDFRender::render(document, 0, 10000, 72.0);
    EXPECT_TRUE(inkIn(upright, QRect(0, 792 - 60, 200, 60)));
}

TEST(PDFRender, OpenUnlocksOnlyWithTheEmptyPassword)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("one") });
    const QString ownerOnly = dir.filePath(QStringLiteral("owner.pdf"));
    ostrel::test::encryptPdf(plain, ownerOnly, { QString(), QStringLiteral("owner"), false });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString garbage = dir.write(QStringLiteral("garbage.pdf"), "not a pdf");

    EXPECT_EQ(openError(plain), std::nullopt);
    // Copying forbidden does not matter for pictures of the pages.
    EXPECT_EQ(openError(ownerOnly), std::nullopt);
    EXPECT_EQ(openError(locked), ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_EQ(openError(garbage), ActionError::cannotRead(QStringLiteral("garbage.pdf")));
    EXPECT_EQ(openError(dir.filePath(QStringLiteral("none.pdf"))), ActionError::cannotRead(QStringLiteral("none.pdf")));

    const RenderDocument document = PDFRender::open(QUrl::fromLocalFile(ownerOnly));
    EXPECT_EQ(PDFRender::render(document, 0, 10000, 144.0).size(), QSize(1224, 1584));
    EXPECT_TRUE(PDFRender::render(document, 5, 10000, 144.0).isNull());
}

TEST(PDFRender, ReopenedHandlesRenderOnOtherThreads)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    ostrel::test::makeRawPdf(path, { { QStringLiteral("0 0 0 0"), {}, 0, {} }, { {}, {}, 0, QStringLiteral("x") } });
    const RenderDocument first = PDFRender::open(QUrl::fromLocalFile(path));
    RenderDocument second = first.reopen();
    QImage fromThread;
    std::thread worker([&] { fromThread = PDFRender::render(second, 0, 10000, 144.0); });
    worker.join();
    EXPECT_EQ(fromThread.size(), QSize(1, 1));
    EXPECT_EQ(PDFRender::render(first, 1, 10000, 144.0).size(), QSize(1224, 1584));
}

TEST(PDFRender, CancellationStopsTheDrawing)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    ostrel::test::makePdf(path, { QStringLiteral("one") });
    const RenderDocument document = PDFRender::open(QUrl::fromLocalFile(path));
    ostrel::foundation::CancellationSource source;
    source.cancel();
    EXPECT_THROW(PDFRender::render(document, 0, 10000, 144.0, source.token()), ostrel::foundation::CancelledError);
}
