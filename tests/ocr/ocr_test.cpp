// Text recognition: languages, reading order, pictures and PDF pages.

#include "ocrtests.h"

#include "ocr/enginepool.h"
#include "ocr/ocr.h"
#include "ocr/tesseractengine.h"

#include "image/imagetests.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using actions::ActionError;
using ocr::OCR;
using ocr::RecognisedLine;

namespace {

// Builds a QStringList from UTF-16 literals, so the case tables can be written as plain u"..."
// items. QString::fromUtf16 gets no length here and reads up to the terminating null, which each
// item must therefore have.
QStringList list(std::initializer_list<const char16_t *> items)
{
    QStringList out;
    for (const char16_t *item : items) {
        out.append(QString::fromUtf16(item));
    }
    return out;
}

// A line whose box has its centre at (x + 0.05, midY), 0.1 wide.
RecognisedLine line(double x, double midY, double height, const QString &text)
{
    // The box starts half a height below midY: midY 0.525 and height 0.04 give a box from 0.505 to
    // 0.545. The order tests treat a larger y as higher on the page, unlike pixel rows.
    return { QRectF(x, midY - height / 2, 0.1, height), text };
}

} // namespace

TEST(OCRLanguages, KeepThePreferredOrderOfWhatIsSupported)
{
    // The expected order is fixed and does not follow the order of the supported list. Tags must
    // match exactly: in the second case "en" and "ar-EG" count for nothing, so the list falls back
    // to en-US, just as it does for an empty one.
    const struct {
        QStringList supported;
        QStringList expected;
    } cases[] = {
        { list({ u"en-US", u"ar", u"ar-SA", u"ja-JP" }), list({ u"ar-SA", u"ar", u"en-US" }) },
        { list({ u"ja-JP", u"en", u"ar-EG" }), list({ u"en-US" }) },
        { {}, list({ u"en-US" }) },
        { list({ u"de-DE", u"fr-FR", u"en-GB", u"en-US", u"ar", u"ar-SA" }),
          list({ u"ar-SA", u"ar", u"en-US", u"en-GB", u"fr-FR", u"de-DE" }) },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OCR::languages(c.supported), c.expected) << c.supported.join(u' ').toStdString();
    }
}

TEST(OCRLanguages, MapToTheInstalledModels)
{
    // The osd model stands for no language and drops out, while ara and eng each give two tags.
    // The way back folds these together: four tags give two models, in the order their languages
    // first appear.
    EXPECT_EQ(OCR::supportedLanguages(list({ u"osd", u"eng", u"ara" })), list({ u"ar-SA", u"ar", u"en-US", u"en-GB" }));
    EXPECT_EQ(OCR::modelsFor(list({ u"ar-SA", u"ar", u"en-US", u"en-GB" })), list({ u"ara", u"eng" }));
    EXPECT_EQ(OCR::modelsFor(list({ u"en-US" })), list({ u"eng" }));
    // This machine has the English and Arabic models.
    EXPECT_TRUE(ocr::TesseractEngine::installedModels().contains(QStringLiteral("eng")));
    EXPECT_TRUE(ocr::TesseractEngine::installedModels().contains(QStringLiteral("ara")));
    // Without an argument the list must still begin with Arabic. The check above names a missing
    // ara model, so a gap in the setup can be told from a wrong order.
    EXPECT_EQ(OCR::languages().first(), u"ar-SA");
}

TEST(OCRReadingOrder, RowsTopDownThenByTheDirectionOfTheFirstLine)
{
    const QString english = QStringLiteral("word");
    const QString arabic = QStringLiteral("كلمة");
    // Here aFirst is the expected answer to whether a is read before b. Half the smaller height,
    // 0.02, is a limit that fits the first four cases; half the larger, 0.03, would merge the pair
    // that is 0.025 apart. The first two cases are one pair asked both ways round.
    const struct {
        RecognisedLine a;
        RecognisedLine b;
        bool aFirst;
        const char *what;
    } cases[] = {
        // Heights 0.04 and 0.06: 0.025 apart is two rows, 0.015 apart is one.
        { line(0.6, 0.525, 0.04, english), line(0.1, 0.5, 0.06, english), true, "higher row first" },
        { line(0.1, 0.5, 0.06, english), line(0.6, 0.525, 0.04, english), false, "lower row later" },
        { line(0.6, 0.515, 0.04, english), line(0.1, 0.5, 0.06, english), false, "one row, left first" },
        { line(0.1, 0.515, 0.04, english), line(0.6, 0.5, 0.06, english), true, "one row, left first" },
        { line(0.6, 0.515, 0.04, arabic), line(0.1, 0.5, 0.06, arabic), true, "one Arabic row, right first" },
        { line(0.1, 0.515, 0.04, arabic), line(0.6, 0.5, 0.06, arabic), false, "one Arabic row, right first" },
        { line(0.6, 0.5, 0.05, QStringLiteral("שלום")),
          line(0.1, 0.5, 0.05, english),
          true,
          "Hebrew reads right to left" },
        { line(0.6, 0.5, 0.05, english), line(0.1, 0.5, 0.05, arabic), false, "the first line decides" },
    };
    for (const auto &c : cases) {
        // The direction comes from a, so a mixed pair need not give opposite answers when swapped.
        // An English line at 0.6 is not before an Arabic one at 0.1, and with the Arabic line as
        // a, right first gives false again.
        EXPECT_EQ(OCR::readingOrder(c.a, c.b), c.aFirst) << c.what;
    }
}

TEST(OCRReadingOrder, SortsStablyAndSurvivesContradictions)
{
    // Of the four lines top has the largest y, 0.9, and must come out first. The input below is
    // shuffled both between the rows and within the middle one.
    const RecognisedLine top = line(0.1, 0.9, 0.05, QStringLiteral("top"));
    const RecognisedLine left = line(0.1, 0.5, 0.05, QStringLiteral("left"));
    const RecognisedLine right = line(0.6, 0.5, 0.05, QStringLiteral("right"));
    const RecognisedLine bottom = line(0.3, 0.1, 0.05, QStringLiteral("bottom"));
    EXPECT_EQ(OCR::inReadingOrder({ bottom, right, top, left }), (QList<RecognisedLine> { top, left, right, bottom }));
    // Mixed directions on one row make the comparison go round in circles;
    // the sort still keeps every line exactly once.
    QList<RecognisedLine> circle;
    for (int i = 0; i < 40; ++i) {
        // Each line gets its own x, from 0 to 0.78, so no two are equal although they share two
        // texts. With one x for all, count() below would find 20 of each instead of 1.
        circle.append(line(0.02 * i, 0.5, 0.05, i % 2 ? QStringLiteral("سطر") : QStringLiteral("line")));
    }
    const QList<RecognisedLine> sorted = OCR::inReadingOrder(circle);
    // Equal sizes and one match for each of the 40 distinct lines together prove that nothing was
    // lost, doubled or added. The order itself is left open, as no order is right for a circle.
    ASSERT_EQ(sorted.size(), circle.size());
    for (const RecognisedLine &l : circle) {
        EXPECT_EQ(sorted.count(l), 1);
    }
}

TEST(OCRText, CountsCharactersAsAReaderSeesThem)
{
    // Five UTF-16 units but four characters, because the combining accent belongs to the e before
    // it. Line breaks do count: "a\n\nb" below makes 4.
    EXPECT_EQ(OCR::characterCount(QStringLiteral("Cafe\u0301")), 4);
    EXPECT_EQ(OCR::characterCount(QStringLiteral("مرحبا")), 5);
    EXPECT_EQ(OCR::characterCount(QStringLiteral("a\n\nb")), 4);
    EXPECT_EQ(OCR::characterCount(QString()), 0);
}

TEST(OCRText, ReadsEnglishAndArabicPicturesLineByLine)
{
    TempDir dir;
    const QString english = dir.filePath(QStringLiteral("english.png"));
    saveTextPicture(english, { QStringLiteral("The quick brown fox"), QStringLiteral("jumps over the lazy dog") });
    // No language is passed, so the same default call has to read this picture and the Arabic one
    // below. Lines are joined by a single line break, with none at the end.
    EXPECT_EQ(OCR::text(QUrl::fromLocalFile(english)), u"The quick brown fox\njumps over the lazy dog");

    const QString arabic = dir.filePath(QStringLiteral("arabic.png"));
    saveTextPicture(arabic, { QStringLiteral("مرحبا بالعالم"), QStringLiteral("نص عربي واضح") }, true);
    EXPECT_EQ(OCR::text(QUrl::fromLocalFile(arabic)), u"مرحبا بالعالم\nنص عربي واضح");
}

// The pictures of a run share its recognisers: an engine given back is lent
// again, never to two readers at once; a grey scan reads as its colour twin.
TEST(OCRText, SharesTheRunsRecognisers)
{
    TempDir dir;
    const QString grey = dir.filePath(QStringLiteral("grey.png"));
    ASSERT_TRUE(textPicture({ QStringLiteral("Grey scan") }).convertToFormat(QImage::Format_Grayscale8).save(grey));
    const QString colour = dir.filePath(QStringLiteral("colour.png"));
    saveTextPicture(colour, { QStringLiteral("Grey scan") });

    ocr::EnginePool engines(OCR::modelsFor(OCR::languages()));
    const ocr::TesseractEngine *first = nullptr;
    {
        const ocr::EnginePool::Lease lease = engines.take();
        // Keeps just the address, to compare with later. The lease ends with this block and gives
        // the engine back before the readings start.
        first = &*lease;
    }
    EXPECT_EQ(OCR::text(QUrl::fromLocalFile(grey), {}, {}, &engines), u"Grey scan");
    EXPECT_EQ(OCR::text(QUrl::fromLocalFile(colour), {}, {}, &engines), u"Grey scan");
    const ocr::EnginePool::Lease a = engines.take();
    const ocr::EnginePool::Lease b = engines.take();
    EXPECT_NE(&*a, &*b);
    // Both leases are held at once, so they must be two engines. One of them has to be the engine
    // lent at the start, which shows that it came back to the pool after the readings and was not
    // replaced.
    EXPECT_TRUE(&*a == first || &*b == first);
}

TEST(OCRText, ReadsTransparentPicturesAsIfOnPaper)
{
    TempDir dir;
    QImage words = textPicture({ QStringLiteral("Clear glass") }).convertToFormat(QImage::Format_ARGB32);
    // Black letters on a transparent ground.
    for (int y = 0; y < words.height(); ++y) {
        for (int x = 0; x < words.width(); ++x) {
            // Darkness becomes opacity: white (255) gives 0, black (0) gives 255 and a grey of 100
            // gives 155, which keeps the soft edges of the letters. As each pixel is black in
            // colour, a reader that dropped the alpha would see one black area.
            const int ink = 255 - qGray(words.pixel(x, y));
            words.setPixel(x, y, qRgba(0, 0, 0, ink));
        }
    }
    const QString path = dir.filePath(QStringLiteral("glass.png"));
    ASSERT_TRUE(words.save(path));
    EXPECT_EQ(OCR::text(QUrl::fromLocalFile(path)), u"Clear glass");
}

TEST(OCRText, UsesATextLayerOfMoreThanTwentyCharactersAndRecognisesTheRest)
{
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scan.pdf"));
    makeLayeredPdf(pdf,
                   {
                       { QStringLiteral("ABCDEFGHIJKLMNOPQRSTU"), { QStringLiteral("Visible words") } },
                       { QStringLiteral("ABCDEFGHIJKLMNOPQRST"), {} },
                       { QString(), { QStringLiteral("Scanned page") } },
                   });
    QList<double> progress;
    // Pages are joined by a blank line and an empty page keeps its place, so the text has two
    // breaks before page 2 and two after it, four in a row.
    const QString text = OCR::text(QUrl::fromLocalFile(pdf), [&progress](double f) { progress.append(f); });
    // Page 1: its 21-character layer (the picture is never read); page 2: a
    // 20-character layer is not enough and the rendering shows nothing;
    // page 3: recognised.
    EXPECT_EQ(text, u"ABCDEFGHIJKLMNOPQRSTU\n\n\n\nScanned page");
    // One report per page, whether its text came from the layer or from recognition. The doubles
    // are compared exactly, so the fractions are written as the same divisions.
    EXPECT_EQ(progress, (QList<double> { 1.0 / 3, 2.0 / 3, 1.0 }));
}

TEST(OCRText, ReportsUnreadableAndLockedFilesByName)
{
    TempDir dir;
    // The 8 signature bytes of a PNG and 10 bytes that form no chunk: a look at the signature
    // alone would let the file pass. The error carries the bare file name, not the path.
    const QString broken = dir.write(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    EXPECT_EQ(catchActionError([&] { OCR::text(QUrl::fromLocalFile(broken)); }),
              ActionError::cannotRead(QStringLiteral("broken.png")));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    makePdf(plain, { QStringLiteral("secret page") });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    encryptPdf(plain, locked, { QStringLiteral("user"), QStringLiteral("owner"), true });
    EXPECT_EQ(catchActionError([&] { OCR::text(QUrl::fromLocalFile(locked)); }),
              ActionError::locked(QStringLiteral("locked.pdf")));
}

TEST(OCRText, StopsBetweenPagesWhenCancelled)
{
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    // The pages have no text layer, so each would need recognition if the run went on.
    makeLayeredPdf(pdf, QList<PdfPageContent>(6, { QString(), { QStringLiteral("Page words") } }));
    foundation::CancellationSource cancel;
    // Cancelling before the call keeps timing out of the test: the token is already set when the
    // reading starts, and the call must throw instead of returning a partial text.
    cancel.cancel();
    EXPECT_THROW(OCR::text(QUrl::fromLocalFile(pdf), {}, cancel.token()), foundation::CancelledError);
}
