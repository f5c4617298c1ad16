/*
 * Checks how pictures become PDF pages: size, file name, orientation, stream encoding and what a
 * failure leaves behind. Apart from the page size table, the tests make their pictures in a
 * temporary folder and go through ImageConvertAction for names and progress, or straight to
 * ImagesToPDF. The PDF is then read back two ways: pagesOf takes sizes and stream properties from
 * its objects with qpdf, and renderPage draws a page with Poppler.
 */
#include "image/imageconvertaction.h"
#include "image/imagestopdf.h"

#include "localisation/l10n.h"

#include "imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::localisation::L10n;

namespace {

struct PageInfo {
    QSizeF size;
    bool dct = false;
    bool smask = false;
    QByteArray imageData; // raw stream data of the page's image
};

// Reads the structure without decoding pixels. A page without an image keeps the defaults of
// PageInfo; with several images the last one visited wins, so the checks assume one image a page.
QList<PageInfo> pagesOf(const QString &path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QList<PageInfo> pages;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageInfo info;
        // A MediaBox is left, bottom, right, top; items 2 and 3 equal width and height only while
        // the box starts at 0, 0.
        QPDFObjectHandle box = page.getObjectHandle().getKey("/MediaBox");
        info.size = QSizeF(box.getArrayItem(2).getNumericValue(), box.getArrayItem(3).getNumericValue());
        for (auto &[name, image] : page.getImages()) {
            QPDFObjectHandle dict = image.getDict();
            // A filter given as an array fails isName, so a DCT stream inside a filter chain
            // counts as not dct.
            info.dct = dict.getKey("/Filter").isName() && dict.getKey("/Filter").getName() == "/DCTDecode";
            info.smask = dict.hasKey("/SMask");
            const auto raw = image.getRawStreamData();
            info.imageData = QByteArray(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize()));
        }
        pages.append(info);
    }
    return pages;
}

QImage renderPage(const QString &path, int index)
{
    const auto document = Poppler::Document::load(path);
    if (!document) {
        return {};
    }
    const auto page = document->page(index);
    // At 72 dpi one PDF point is one pixel, so a 240 × 160 page gives a 240 × 160 image. A failed
    // load or a missing page gives a null image.
    return page ? page->renderToImage(72, 72).convertToFormat(QImage::Format_RGBA8888) : QImage();
}

} // namespace

TEST(ImagesToPDF, PageSizesFollowResolutionAndLimits)
{
    struct Case {
        QSize pixels;
        std::optional<double> dpi;
        QSizeF page;
    };
    // Points are pixels × 72 / dpi: 3000 at 300 gives 720. 20000 × 10000 at 72 passes the limit of
    // 14400, so both sides shrink by 0.72; 64 × 32 has a side under 72, so both grow by 2.25. No
    // dpi and a dpi of 0 count as 72.
    const Case cases[] = {
        { QSize(3000, 2000), 300.0, QSizeF(720, 480) },
        { QSize(20000, 10000), 72.0, QSizeF(14400, 7200) },
        { QSize(64, 32), 72.0, QSizeF(144, 72) },
        { QSize(600, 400), std::nullopt, QSizeF(600, 400) },
        { QSize(600, 400), 0.0, QSizeF(600, 400) },
    };
    for (const Case &c : cases) {
        const QSizeF size = ImagesToPDF::pageSize(c.pixels, c.dpi);
        EXPECT_NEAR(size.width(), c.page.width(), 1e-6);
        EXPECT_NEAR(size.height(), c.page.height(), 1e-6);
    }
}

TEST(ImagesToPDF, OnePagePerPictureNamedFromTheFirst)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString alpha = dir.filePath(QStringLiteral("alpha.png"));
    const QString deep = dir.filePath(QStringLiteral("deep.tif"));
    makeMarkerJpeg(photo, QSize(300, 200), { 1, true, true, true, true, 150.0 });
    makeAlphaPng(alpha, QSize(64, 32));
    make16BitTiff(deep, QSize(200, 100));

    const ImageConvertAction petal(ImageFormat::pdf());
    const RunRecord run = runAction(petal, urlsOf({ photo, alpha, deep }));
    ASSERT_FALSE(run.error) << ostrel::actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("photo-combined.pdf") });
    // The doubles are compared exactly, with one report per picture: 1/3, 2/3, 3/3.
    EXPECT_EQ(run.progress, (QList<double> { 1.0 / 3, 2.0 / 3, 1.0 }));

    const QList<PageInfo> pages = pagesOf(run.result->outputs.front().toLocalFile());
    ASSERT_EQ(pages.size(), 3);
    EXPECT_NEAR(pages[0].size.width(), 144, 0.01); // 300 px at 150 dpi
    EXPECT_NEAR(pages[0].size.height(), 96, 0.01);
    EXPECT_TRUE(pages[0].dct);
    // The JPEG is passed through without its metadata.
    EXPECT_FALSE(pages[0].imageData.contains("Exif"));
    EXPECT_FALSE(pages[0].imageData.contains("x:xmpmeta"));
    EXPECT_TRUE(pages[0].imageData.startsWith("\xFF\xD8"));
    EXPECT_FALSE(pages[1].dct);
    // Transparency travels in a separate soft mask beside the colour samples.
    EXPECT_TRUE(pages[1].smask);
    // 64 × 32 grows to the smallest page, as in the table above; 200 × 100 below is large enough
    // and stays at one point a pixel.
    EXPECT_NEAR(pages[1].size.width(), 144, 0.01);
    EXPECT_NEAR(pages[1].size.height(), 72, 0.01);
    EXPECT_FALSE(pages[2].smask);
    EXPECT_NEAR(pages[2].size.width(), 200, 0.01);

    // One picture: named like it.
    const RunRecord single = runAction(petal, urlsOf({ alpha }));
    EXPECT_EQ(single.outputNames(), QStringList { QStringLiteral("alpha.pdf") });
}

TEST(ImagesToPDF, CombinedNameFollowsTheInterfaceLanguage)
{
    TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString b = dir.filePath(QStringLiteral("b.png"));
    makePlainPicture(a, QSize(10, 10), Qt::red);
    makePlainPicture(b, QSize(10, 10), Qt::blue);
    L10n::setLanguage(L10n::Language::ar);
    const RunRecord run = runAction(ImageConvertAction(ImageFormat::pdf()), urlsOf({ a, b }));
    const QString expected = u"a-" + L10n::lookup(u"output.combined") + u".pdf";
    // English comes back before the first ASSERT, which returns from the test on failure and would
    // leave Arabic set for later tests. The expected name has to be looked up before this switch.
    L10n::setLanguage(L10n::Language::en);
    ASSERT_FALSE(run.error);
    EXPECT_EQ(run.outputNames(), QStringList { expected });
    // Guards the test itself: if the lookup fell back to the English word, a match would prove
    // nothing about the language.
    EXPECT_NE(expected, u"a-combined.pdf");
}

TEST(ImagesToPDF, EveryOrientationGivesAnUprightPage)
{
    TempDir dir;
    QStringList paths;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        // EXIF orientations 5 to 8 swap width and height, yet the checks below want 240 × 160
        // points for all eight.
        makeMarkerJpeg(path, QSize(240, 160), { orientation, false, false, false, false, 72.0 });
        paths.append(path);
    }
    const QString output = dir.filePath(QStringLiteral("all.pdf"));
    ImagesToPDF::write(urlsOf(paths), QUrl::fromLocalFile(output));
    const QList<PageInfo> pages = pagesOf(output);
    ASSERT_EQ(pages.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(pages[i].dct);
        EXPECT_NEAR(pages[i].size.width(), 240, 0.01);
        EXPECT_NEAR(pages[i].size.height(), 160, 0.01);
        // Size and stream type cannot tell a mirrored or upside-down picture from a right one, so
        // the rendered page is checked too.
        EXPECT_TRUE(showsUprightMarker(renderPage(output, i)));
    }
}

TEST(ImagesToPDF, CMYKAndUnusualPicturesAreDecodedAndCompressed)
{
    TempDir dir;
    const QString cmyk = dir.filePath(QStringLiteral("print.jpg"));
    makeCmykJpeg(cmyk, QSize(120, 80));
    const QString output = dir.filePath(QStringLiteral("print.pdf"));
    ImagesToPDF::write(urlsOf({ cmyk }), QUrl::fromLocalFile(output));
    const QList<PageInfo> pages = pagesOf(output);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_FALSE(pages[0].dct);
    EXPECT_TRUE(showsUprightMarker(renderPage(output, 0)));
}

TEST(ImagesToPDF, AnUnreadablePictureLeavesNoPDF)
{
    TempDir dir;
    const QString good = dir.filePath(QStringLiteral("first.png"));
    makePlainPicture(good, QSize(10, 10), Qt::red);
    // The bad file comes second, so a good picture has gone before it; one bad picture must still
    // sink the whole PDF.
    const QString bad = dir.write(QStringLiteral("second.png"), "garbage");
    const RunRecord run = runAction(ImageConvertAction(ImageFormat::pdf()), urlsOf({ good, bad }));
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::cannotRead(QStringLiteral("second.png")));
    // Hidden is needed because names starting with a dot are hidden on Unix; without it a leftover
    // .ostrel- entry would go unseen.
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.pdf"), QStringLiteral(".ostrel-*") },
                                           QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

TEST(ImagesToPDF, DrawsPagesIntoAnOpenDocument)
{
    TempDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    makePlainPicture(picture, QSize(100, 50), Qt::green);
    const QString bad = dir.write(QStringLiteral("bad.png"), "garbage");
    QPDF document;
    document.emptyPDF();
    ImagesToPDF::drawPage(QUrl::fromLocalFile(picture), document);
    // The failure falls between two good calls, to show that the document stays usable after it:
    // two pages in the end, not three.
    EXPECT_EQ(catchActionError([&] { ImagesToPDF::drawPage(QUrl::fromLocalFile(bad), document); }),
              ActionError::cannotRead(QStringLiteral("bad.png")));
    ImagesToPDF::drawPage(QUrl::fromLocalFile(picture), document);
    // A failed call added no page.
    EXPECT_EQ(QPDFPageDocumentHelper(document).getAllPages().size(), 2u);
    const QString output = dir.filePath(QStringLiteral("merged.pdf"));
    const QByteArray name = QFile::encodeName(output); // the writer keeps the pointer
    QPDFWriter writer(document, name.constData());
    writer.write();
    EXPECT_EQ(pagesOf(output).size(), 2);
}
